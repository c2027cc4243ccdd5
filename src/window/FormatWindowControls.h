#pragma once

class QAbstractItemModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QWidget;

namespace qv {

// The controls of the Format window, children of it, each with its
// objectName and accessible name. Their data: the Region box holds the
// region's code ("" for none), Format a contacts::NumberFormat, Kind a mask
// of kinds, Changes a contacts::ChangesFilter, Save as a contacts::SaveFormat.
struct FormatWindowControls {
    QPushButton* readAgain = nullptr;
    QPushButton* stop = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* chooseCountry = nullptr;
    QPushButton* writeCards = nullptr;
    QComboBox* region = nullptr;
    QComboBox* format = nullptr;
    QLineEdit* search = nullptr;
    QCheckBox* validOnly = nullptr;
    QComboBox* kind = nullptr;
    QCheckBox* onePerNumber = nullptr;
    QCheckBox* perCard = nullptr;
    QComboBox* changes = nullptr;
    QCheckBox* shared = nullptr;
    QLabel* message = nullptr;
    QTableView* table = nullptr;
    QLabel* status = nullptr;
    QComboBox* saveFormat = nullptr;
    QPushButton* saveAs = nullptr;
    QPushButton* copy = nullptr;
    QPushButton* close = nullptr;
};

// Makes the controls in `window` and lays them out (the window gets its
// layout); the table shows `model`. Nothing is connected.
FormatWindowControls buildFormatWindowControls(QWidget& window, QAbstractItemModel& model);

} // namespace qv
