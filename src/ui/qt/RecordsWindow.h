// "生产记录…": the last rows of the station's production record in a table,
// filtered by serial number.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QTableWidget;

namespace zv {
namespace records {
class Recorder;
}

class RecordsWindow final : public QDialog {
 public:
  // `recorder` may be null (no record could be opened): the window says so.
  explicit RecordsWindow(records::Recorder* recorder, QWidget* parent = nullptr);

  // Reads the newest rows again with the filter as typed.
  void Reload();
  QLineEdit* SerialFilter() const { return serial_; }
  QTableWidget* Table() const { return table_; }

 private:
  records::Recorder* recorder_;
  QLineEdit* serial_;
  QTableWidget* table_;
  QLabel* status_;
};

}  // namespace zv
