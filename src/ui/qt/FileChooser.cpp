#include "ui/qt/FileChooser.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMimeDatabase>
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

// Sizes as an operator reads them in Chinese, without Latin unit names.
QString ChineseSize(qint64 bytes) {
  const QLocale zh(QLocale::Chinese, QLocale::China);
  if (bytes < 1024) return QStringLiteral("%1 字节").arg(bytes);
  const char16_t* const units[] = {u"千字节", u"兆字节", u"吉字节", u"太字节"};
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  return zh.toString(value, 'f', value < 10 ? 1 : 0) + QLatin1Char(' ') + QString::fromUtf16(units[unit]);
}

// The chooser's columns in Chinese whatever the system's locale: the file
// system model takes sizes, kinds and dates from the process's locale
// (often C or English on a production machine), and a folder's kind from
// a text Qt's translation lacks.
class ChineseColumns final : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || index.column() == 0) return QIdentityProxyModel::data(index, role);
    const QFileInfo info = files->fileInfo(mapToSource(index));
    switch (index.column()) {
      case 1:
        return info.isDir() ? QString() : ChineseSize(info.size());
      case 2:
        if (info.isDir()) return QStringLiteral("文件夹");
        return mimes_.mimeTypeForFile(info).comment();
      case 3:
        return QLocale(QLocale::Chinese, QLocale::China).toString(info.lastModified(), QLocale::ShortFormat);
      default:
        return QIdentityProxyModel::data(index, role);
    }
  }

 private:
  QMimeDatabase mimes_;
};

}  // namespace

void UseChineseLocale() {
  // The file types' descriptions come in the default locale's language.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

std::optional<std::string> ChooseFileOver(QWidget* parent, const FileDialogSpec& spec) {
  QFileDialog dialog(parent);
  // Qt's own dialog: the system's may not be in Chinese, nor take the filter
  // text as it stands.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setProxyModel(new ChineseColumns(&dialog));
  const QString patterns = CaseBlindPatterns(spec.pattern);
  if (!patterns.isEmpty()) {
    // The filter list shows the tool's own text; its patterns stay out of
    // sight, so "(*.hex)" is not followed by a second list of them.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(Q(spec.filterText).trimmed() + QStringLiteral(" (") + patterns + QLatin1Char(')'));
  }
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
