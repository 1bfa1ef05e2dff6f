// The gallery: one window that shows every control of the program with what it adds (the
// list grid, tool bars with both backgrounds, buttons, labels, trees, a popup menu, the
// standard image set at 96 and 144 DPI) and opens each standard message from a button.
#pragma once

#include <QMainWindow>
#include <QWidget>

class QTabWidget;

namespace qvb {

class TPopupMenu97;
class TBitBtn97;

/// The whole standard image set drawn at two DPIs, with the names at 96 DPI.
class TImageSetView : public QWidget
{
public:
    explicit TImageSetView(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int Rows(int columns) const;
};

class TGalleryWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit TGalleryWindow(QWidget *parent = nullptr);

    /// Opens the popup menu under its button (what "Menu" does).
    void PopUpMenu();
    /// Opens one of the message dialogs: "error", "question", "information", "long",
    /// "formatted"; false for another name.
    bool OpenDialog(const QString &name);
    /// Shows the page of the standard image set.
    void ShowImageSet();

protected:
    bool event(QEvent *event) override;

private:
    QWidget *CreateButtons();
    QWidget *CreateLabels();
    QWidget *CreateTrees();
    QWidget *CreateGrid();
    void CreateToolBars();

    QTabWidget *FTabs = nullptr;
    TPopupMenu97 *FMenu = nullptr;
    TBitBtn97 *FMenuButton = nullptr;
};

} // namespace qvb
