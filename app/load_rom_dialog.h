#pragma once
#include <QDialog>

class Session;
class QTreeWidget;
class QTreeWidgetItem;

// "Load Rom": the listed romsets by Game, Romset and System; a double click loads one.
class LoadRomDialog : public QDialog {
public:
    LoadRomDialog(Session* session, QWidget* parent);
    QTreeWidget* List() const { return list; }
    // Column 0 Game, 1 Romset, 2 System; always ascending, unsigned bytes, ties by Game.
    void SortByColumn(int column);

protected:
    // A double click on the empty part of the list still asks for the load, of the name kept.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Clicked(QTreeWidgetItem* item);
    void DoubleClicked(QTreeWidgetItem* item);
    Session* session;
    QTreeWidget* list;
};
