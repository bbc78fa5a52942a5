// The tool's icon, drawn from its pixel map.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace zv {

QPixmap AppIconPixmap();
QIcon AppIcon();

}  // namespace zv
