#pragma once
#include <QDialog>
#include <QString>
#include <QVariant>
#include <functional>
#include <utility>
#include <vector>

class App;
class QTabWidget;

// One setting of the Options dialog: the page it is on, its label, the kind of editor, and
// how its value is read and applied. A new setting is one more row in OptionRows; a row with
// a new page name makes the page.
struct OptionRow {
    enum class Kind { Check, Choice, Number, Folder };
    QString page;
    QString label;
    Kind kind = Kind::Check;
    std::vector<std::pair<QString, int>> choices;  // Choice: the texts and their values
    int minimum = 0, maximum = 0;                  // Number: the range
    QString suffix;                                // Number: the unit shown after the value
    std::function<QVariant()> get;                 // bool (Check), int (Choice, Number), QString (Folder)
    std::function<void(const QVariant&)> set;      // on OK, for a changed value only
};

// Every row of the dialog, in page order (app/option_rows.cpp).
std::vector<OptionRow> OptionRows(App& app);

// "Options": a page per page name, an editor per row showing the value read when it opened.
// OK applies what was changed and closes; Cancel leaves everything as it was.
class OptionsDialog : public QDialog {
public:
    OptionsDialog(std::vector<OptionRow> rows, QWidget* parent);
    QTabWidget* Pages() const { return pages; }
    // The editor of the row labelled `label`: QCheckBox, QComboBox, QSpinBox or QLineEdit.
    QWidget* Editor(const QString& label) const;
    // OK.
    void Apply();

private:
    QVariant EditorValue(size_t row) const;

    std::vector<OptionRow> rows;
    std::vector<QWidget*> editors;
    std::vector<QVariant> shown;  // each editor's value when the dialog opened
    QTabWidget* pages;
};
