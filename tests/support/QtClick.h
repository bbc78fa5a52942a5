// Clicking a widget in a Qt test as the operator would.
#pragma once

#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace zvtest {

// A left click at `at` (the middle by default), delivered as the window
// system delivers it: to whatever lies under that point, marked as coming
// from outside, so a click also takes the focus. A control covered by
// another widget fails the test instead of being clicked through.
inline void Click(QWidget* w, QPoint at = {-1, -1}) {
  ASSERT_NE(w, nullptr);
  if (at == QPoint(-1, -1)) at = w->rect().center();
  QWidget* top = w->window();
  const QPoint inTop = w->mapTo(top, at);
  QWidget* hit = top->childAt(inTop);
  ASSERT_TRUE(hit == w || w->isAncestorOf(hit)) << "covered by " << (hit ? hit->metaObject()->className() : "nothing");
  const QPointF local(hit->mapFrom(top, inTop)), global(top->mapToGlobal(inTop));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QSpontaneKeyEvent::setSpontaneous(&press);
  QApplication::instance()->notify(hit, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QSpontaneKeyEvent::setSpontaneous(&release);
  QApplication::instance()->notify(hit, &release);
}

}  // namespace zvtest
