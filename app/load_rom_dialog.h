#pragma once
#include <QDialog>

class App;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

// "Load Rom": the listed romsets by Game, Romset and System, with the state of each one's files
// ("ready", "files missing", "bad CRC") and the ROM folders searched. A double click, Enter or
// Load loads the selected one (asking first while another runs); Cancel and Escape close.
class LoadRomDialog : public QDialog {
public:
    LoadRomDialog(App* app, QWidget* parent);
    QTreeWidget* List() const { return list; }
    QLabel* Folders() const { return folders; }
    // Column 0 Game, 1 Romset, 2 System, 3 Status; always ascending, unsigned bytes, ties by Game.
    void SortByColumn(int column);
    // Load: the selected row, or the name kept when none is selected.
    void LoadSelected();

protected:
    // A double click on the empty part of the list still asks for the load, of the name kept.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Clicked(QTreeWidgetItem* item);
    void DoubleClicked(QTreeWidgetItem* item);
    static constexpr int COLUMNS = 4;
    App* app;
    QTreeWidget* list;
    QLabel* folders;
};
