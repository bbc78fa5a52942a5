#include "ui/qt/FileChooser.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <QTreeView>
#include <string_view>
#include <utility>

#include "res/Resource.h"
#include "res/Templates.h"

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

QString Words(int id) {
  const std::string_view s = res::String(id);
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Sizes as an operator reads them in Chinese, without Latin unit names.
QString ChineseSize(qint64 bytes) {
  const QLocale zh(QLocale::Chinese, QLocale::China);
  if (bytes < 1024) return QString::number(bytes) + QLatin1Char(' ') + Words(res::IDS_BYTES);
  const int units[] = {res::IDS_KILOBYTES, res::IDS_MEGABYTES, res::IDS_GIGABYTES, res::IDS_TERABYTES};
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  return zh.toString(value, 'f', value < 10 ? 1 : 0) + QLatin1Char(' ') + Words(units[unit]);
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
      case 1: return info.isDir() ? QString() : ChineseSize(info.size());
      case 2:
        if (info.isDir()) return Words(res::IDS_FOLDER);
        return mimes_.mimeTypeForFile(info).comment();
      case 3: return QLocale(QLocale::Chinese, QLocale::China).toString(info.lastModified(), QLocale::ShortFormat);
      default: return QIdentityProxyModel::data(index, role);
    }
  }

 private:
  QMimeDatabase mimes_;
};

bool IsPattern(const QString& typed) { return typed.contains(QLatin1Char('*')) || typed.contains(QLatin1Char('?')); }

// Qt's dialog as the operators know the tool's chooser from Windows, on a
// file system where names are case-sensitive:
// - a name typed without extension gets the default one in the case the
//   folder has it ("ZV40small" opens ZV40small.hex when the default is
//   "HEX"), else as written; the name itself is taken as typed;
// - a folder's name goes into the folder (Qt would look for "sub.HEX");
// - a pattern ("*", "*.txt", "sub/*.hex") filters the list instead of
//   being looked for as a file.
class Chooser final : public QFileDialog {
 public:
  Chooser(QWidget* parent, QString suffix) : QFileDialog(parent), suffix_(std::move(suffix)) {}

  // Once the dialog has its widgets. The Open button follows what Enter
  // would do with the name field; Qt's own check, which runs first, knows
  // only exact names.
  void WatchNameField() {
    name_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    open_ = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
    if (!name_ || !open_) return;
    connect(name_, &QLineEdit::textChanged, this, &Chooser::UpdateOpen);
    connect(this, &QFileDialog::directoryEntered, this, &Chooser::UpdateOpen);
  }

  void accept() override {
    const QString typed = name_ ? name_->text() : QString();
    if (IsPattern(typed)) {
      if (FilterBy(typed)) return;
    } else if (const QFileInfo info = WithoutExtension(typed); !info.filePath().isEmpty()) {
      if (info.isDir()) {
        setDirectory(info.absoluteFilePath());
        name_->clear();
        return;
      }
      if (const QString found = InFolderCase(typed, info); !found.isEmpty()) name_->setText(found);
    }
    QFileDialog::accept();
  }

 private:
  QString Absolute(const QString& typed) const {
    return QDir::isAbsolutePath(typed) ? typed : directory().absoluteFilePath(typed);
  }

  // What a name typed without extension names; empty for any other text.
  QFileInfo WithoutExtension(const QString& typed) const {
    if (typed.isEmpty() || typed.contains(QLatin1Char('"'))) return {};
    QFileInfo info(Absolute(typed));
    if (info.fileName().isEmpty() || info.fileName().contains(QLatin1Char('.'))) return {};
    return info;
  }

  // `typed` ending in the file's name as the folder spells it, when the
  // folder has name + "." + suffix only with the suffix in another case;
  // empty when it has it as written (Qt's own completion finds it) or not
  // at all.
  QString InFolderCase(const QString& typed, const QFileInfo& info) const {
    if (suffix_.isEmpty()) return {};
    const QString wanted = info.fileName() + QLatin1Char('.') + suffix_;
    const QDir folder = info.dir();
    if (QFileInfo(folder.filePath(wanted)).isFile()) return {};
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
      if (entry.size() == wanted.size() && entry.startsWith(info.fileName() + QLatin1Char('.')) &&
          entry.endsWith(suffix_, Qt::CaseInsensitive))
        return typed.left(typed.size() - info.fileName().size()) + entry;
    }
    return {};
  }

  // The list shows what `typed` matches, in the folder it names if any,
  // case-blind as the tool's own filter; the filter list keeps showing the
  // tool's entry. False when the folder is not there.
  bool FilterBy(const QString& typed) {
    const qsizetype slash = typed.lastIndexOf(QLatin1Char('/'));
    const QString pattern = typed.mid(slash + 1);
    if (slash >= 0) {
      const QFileInfo folder(Absolute(typed.left(slash + 1)));
      if (!folder.isDir()) return false;
      setDirectory(folder.absoluteFilePath());
    }
    auto* files = qobject_cast<QFileSystemModel*>(proxyModel() ? proxyModel()->sourceModel() : nullptr);
    if (!files) return false;
    QStringList patterns;
    for (const QString& p : pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts))
      if (!p.trimmed().isEmpty()) patterns << p.trimmed();
    files->setNameFilters(patterns);
    name_->setText(pattern);
    name_->selectAll();
    return true;
  }

  void UpdateOpen() {
    const QString typed = name_->text();
    if (IsPattern(typed)) {
      open_->setEnabled(true);
      return;
    }
    const QFileInfo info = WithoutExtension(typed);
    if (!info.filePath().isEmpty() && (info.isDir() || !InFolderCase(typed, info).isEmpty())) open_->setEnabled(true);
  }

  QString suffix_;
  QLineEdit* name_ = nullptr;
  QPushButton* open_ = nullptr;
};

// Sizes, kinds and dates whole and in sight at the dialog's first size. Qt
// sizes these columns for "128.88 GB" and "mp3Folder", narrower than their
// Chinese, and the names' column for 26 letters whatever room is left; here
// the names take what the others leave.
void FitColumns(QFileDialog& dialog) {
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!view) return;
  QHeaderView* header = view->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int column = 1; column < header->count(); ++column)
    header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

}  // namespace

void UseChineseLocale() {
  // The file types' descriptions come in the default locale's language.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

std::optional<std::string> ChooseFileOver(QWidget* parent, const FileDialogSpec& spec) {
  QString suffix = Q(spec.defaultExt);
  if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
  Chooser dialog(parent, suffix);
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
  dialog.setDefaultSuffix(suffix);
  dialog.WatchNameField();
  FitColumns(dialog);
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
