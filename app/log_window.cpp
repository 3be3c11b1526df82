/*
 * Keeps the lines it is given in a read-only text box, which is also the only store that Lines
 * reads, so Clear empties both.
 */
#include "app/log_window.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Qt::Window gives it a window of its own even with a parent, which still deletes it.
LogWindow::LogWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle("Velkor System Emulator Log");
    text = new QPlainTextEdit(this);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(QFont("monospace"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* clear = buttons->addButton("Clear", QDialogButtonBox::ResetRole);
    connect(clear, &QPushButton::clicked, text, &QPlainTextEdit::clear);
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(buttons);
    resize(560, 240);
}

void LogWindow::AddLine(const QString& line) { text->appendPlainText(line); }

QStringList LogWindow::Lines() const {
    const QString all = text->toPlainText();
    // Splitting an empty text would give one empty line instead of none.
    return all.isEmpty() ? QStringList() : all.split('\n');
}

void LogWindow::ShowQuietly() {
    // The attribute counts at the moment of show(); it is taken back so that a later plain show()
    // can activate the window.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}
