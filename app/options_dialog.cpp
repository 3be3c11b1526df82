/*
 * Turns a list of setting rows into a tabbed dialog and writes back those the user edited. The
 * constructor makes one editor for each row, fills it through the row's getter and reads it
 * straight back as a baseline; on OK, Apply compares the editors with those baselines and calls
 * the setters where they differ. The vectors rows, editors and shown run in parallel, so one index
 * means the same setting in all three, and the row's kind tells which widget type an editor
 * pointer may be cast to.
 */
#include "app/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QWidget* MakeEditor(const OptionRow& row, QWidget* parent) {
    // Without a getter the value is an invalid QVariant, which reads as false, 0 or empty text.
    const QVariant value = row.get ? row.get() : QVariant();
    switch (row.kind) {
    case OptionRow::Kind::Check: {
        auto* box = new QCheckBox(row.label, parent);
        box->setChecked(value.toBool());
        return box;
    }
    case OptionRow::Kind::Choice: {
        auto* box = new QComboBox(parent);
        for (const auto& [text, choice] : row.choices) box->addItem(text, choice);
        // findData gives -1 for a value not among the choices; the first choice is then selected
        // instead.
        box->setCurrentIndex(std::max(0, box->findData(value.toInt())));
        return box;
    }
    case OptionRow::Kind::Number: {
        auto* box = new QSpinBox(parent);
        // The range goes in before the value: a new spin box spans 0 to 99 and clamps, so 120 set
        // first would end as 99.
        box->setRange(row.minimum, row.maximum);
        box->setSuffix(row.suffix);
        box->setValue(value.toInt());
        return box;
    }
    case OptionRow::Kind::Folder: {
        auto* edit = new QLineEdit(value.toString(), parent);
        edit->setObjectName("folder");
        return edit;
    }
    }
    return nullptr;
}

}  // namespace

OptionsDialog::OptionsDialog(std::vector<OptionRow> list, QWidget* parent)
    : QDialog(parent), rows(std::move(list)) {
    setWindowTitle("Options");
    pages = new QTabWidget(this);
    for (const OptionRow& row : rows) {
        // The page of that name, made by its first row.
        QWidget* page = nullptr;
        for (int i = 0; i < pages->count() && !page; ++i)
            if (pages->tabText(i) == row.page) page = pages->widget(i);
        if (!page) {
            page = new QWidget(pages);
            new QFormLayout(page);
            pages->addTab(page, row.page);
        }
        auto* form = static_cast<QFormLayout*>(page->layout());
        QWidget* editor = MakeEditor(row, page);
        editors.push_back(editor);
        // Read back from the editor, not taken from the getter: a stored 150 in a row with maximum
        // 100 shows as 100, and OK must not take that for an edit. EditorValue looks the widget up
        // by index, so the push to editors comes first.
        shown.push_back(EditorValue(editors.size() - 1));
        if (row.kind == OptionRow::Kind::Check) {
            form->addRow(editor);
        } else if (row.kind == OptionRow::Kind::Folder) {
            auto* line = new QHBoxLayout;
            auto* browse = new QPushButton("Browse...", page);
            // Push buttons in a QDialog are auto-default, so Enter could otherwise open the folder
            // chooser instead of meaning OK.
            browse->setAutoDefault(false);
            auto* edit = static_cast<QLineEdit*>(editor);
            connect(browse, &QPushButton::clicked, this, [this, edit] {
                const QString chosen = QFileDialog::getExistingDirectory(this, "ROM folder", edit->text());
                if (!chosen.isEmpty()) edit->setText(chosen);
            });
            line->addWidget(editor);
            line->addWidget(browse);
            form->addRow(row.label, line);
        } else {
            form->addRow(row.label, editor);
        }
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Apply(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addWidget(buttons);
    resize(520, 380);
}

// The first row with the label wins, whichever page it is on; null when there is none.
QWidget* OptionsDialog::Editor(const QString& label) const {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].label == label) return editors[i];
    return nullptr;
}

QVariant OptionsDialog::EditorValue(size_t i) const {
    QWidget* editor = editors[i];
    switch (rows[i].kind) {
    case OptionRow::Kind::Check:
        return static_cast<QCheckBox*>(editor)->isChecked();
    case OptionRow::Kind::Choice:
        return static_cast<QComboBox*>(editor)->currentData().toInt();
    case OptionRow::Kind::Number:
        return static_cast<QSpinBox*>(editor)->value();
    case OptionRow::Kind::Folder:
        // Trimmed for the baseline too, so spaces added around a path do not count as a change.
        return static_cast<QLineEdit*>(editor)->text().trimmed();
    }
    return {};
}

void OptionsDialog::Apply() {
    for (size_t i = 0; i < rows.size(); ++i) {
        const OptionRow& row = rows[i];
        // A row without a setter is for display only.
        if (!row.set) continue;
        // What the user changed, whatever an earlier row did meanwhile (the romset's own
        // settings turned off bring the global values back).
        const QVariant value = EditorValue(i);
        if (value != shown[i]) row.set(value);
    }
    accept();
}
