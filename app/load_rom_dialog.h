#pragma once
#include <QDialog>

class App;
class QTreeWidget;
class QTreeWidgetItem;

// "Load Rom": the listed romsets by Game, Romset and System. A double click, Enter or Load
// loads the selected one (asking first while another runs); Cancel and Escape close.
class LoadRomDialog : public QDialog {
public:
    LoadRomDialog(App* app, QWidget* parent);
    QTreeWidget* List() const { return list; }
    // Column 0 Game, 1 Romset, 2 System; always ascending, unsigned bytes, ties by Game.
    void SortByColumn(int column);
    // Load: the selected row, or the name kept when none is selected.
    void LoadSelected();

protected:
    // A double click on the empty part of the list still asks for the load, of the name kept.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Clicked(QTreeWidgetItem* item);
    void DoubleClicked(QTreeWidgetItem* item);
    App* app;
    QTreeWidget* list;
};
