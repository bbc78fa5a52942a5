#include "ui/qt/FileChooser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace zv {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// "*.HEX" lists "x.hex" too, as it would on a case-blind file system.
QString CaseBlindPatterns(const std::string& pattern) {
  QStringList out;
  for (const QString& p : Q(pattern).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString t = p.trimmed();
    for (const QString& v : {t, t.toLower(), t.toUpper()})
      if (!out.contains(v)) out << v;
  }
  return out.join(QLatin1Char(' '));
}

}  // namespace

std::optional<std::string> ChooseFileOver(QWidget* parent, const FileDialogSpec& spec) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  const QString patterns = CaseBlindPatterns(spec.pattern);
  if (!patterns.isEmpty()) dialog.setNameFilter(Q(spec.filterText) + QStringLiteral(" (") + patterns + QLatin1Char(')'));
  QString suffix = Q(spec.defaultExt);
  if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
  dialog.setDefaultSuffix(suffix);
  // The folder of the last file chosen, also in an earlier run and in the
  // other window: an operator takes the files of a batch from one folder.
  QSettings settings(QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication));
  const QString folder = settings.value(QStringLiteral("chooser/folder")).toString();
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) dialog.setDirectory(folder);
  if (!spec.initialName.empty()) dialog.selectFile(Q(spec.initialName));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  settings.setValue(QStringLiteral("chooser/folder"), QFileInfo(files.first()).absolutePath());
  return files.first().toStdString();
}

}  // namespace zv
