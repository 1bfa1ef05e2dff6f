// The gallery window.
#include "ui/FGallery.h"

#include "services/UFormatString.h"
#include "ui/CBitBtn97.h"
#include "ui/CHintWindow97.h"
#include "ui/CIVirtualGrid.h"
#include "ui/CLabel97.h"
#include "ui/CPopupMenu97.h"
#include "ui/CSIImageList.h"
#include "ui/CScrollBox97.h"
#include "ui/CToolBar97.h"
#include "ui/CTreeView97.h"
#include "ui/UControls97.h"
#include "ui/UStandardIcons.h"
#include "ui/UStdDlgs.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdint>
#include <random>

namespace qvb {

namespace {

// The image sheet uses 196 x 40 cells (image plus name) for the 96 DPI images and square 60-pixel
// cells for the 144 DPI ones.
constexpr int kNameCellWidth = 196;
constexpr int kNameCellHeight = 40;
constexpr int kLargeCell = 60;
constexpr int kTitleHeight = 28;
// The sheet is 1180 pixels wide, which gives 1180 / 196 = 6 name columns and 1180 / 60 = 19 large
// columns.
constexpr int kImageSetWidth = 1180;

// An empty QIcon comes back when no standard bitmap has that name.
QIcon StandardIcon(std::u16string_view name)
{
    const IBitmapPtr bitmap = GetStandardBitmap(name);
    return bitmap ? QIcon(QPixmap::fromImage(bitmap->BlendImage())) : QIcon();
}

// The grid gets four columns, then six folder lines and 200 file lines. The file sizes come from a
// generator with a fixed seed, so every run shows the same data.
void FillGrid(TIVirtualGrid &grid)
{
    const struct
    {
        const char16_t *caption;
        int width;
        TAlignment alignment;
    } columns[] = {{u"Name", 190, taLeftJustify},
                   {u"Actual Size", 80, taRightJustify},
                   {u"Stored Size", 80, taRightJustify},
                   {u"Ratio", 70, taRightJustify}};
    for (const auto &c : columns) {
        TIVGColumn &column = grid.Columns().Add();
        column.SetCaption(c.caption);
        column.SetWidth(c.width);
        column.SetAlignment(c.alignment);
        // Every column after the first (the name column) gets the light background colour.
        if (column.Index() > 0)
            column.SetColor(0xFAFAFA);
        column.SetTextColor(clBlack);
    }
    TIVirtualGridModel &model = grid.Model();
    model.HeaderHeight = 21;
    model.RowHeight = 21;
    // The grid lines option is cleared and the column separators are turned on, leaving the other
    // options as they were.
    model.SetOptions((model.Options() & ~itvGridLines) | itvGridColumns);
    // Image index 0 is the folder and index 1 is the file; the lines below use these indexes.
    grid.SetImages({QPixmap::fromImage(GetStandardBitmap(u"sb_folder_closed")->BlendImage()),
                    QPixmap::fromImage(GetStandardBitmap(u"sb_file")->BlendImage())});

    static const char16_t *const kStems[] = {u"readme", u"setup", u"photo", u"report",
                                             u"index",  u"data",  u"notes", u"icon"};
    static const char16_t *const kExtensions[] = {u".txt", u".exe", u".png", u".htm",
                                                  u".dll", u".bin", u".jpg", u".ini"};
    std::mt19937 random(7);
    // BeginUpdate and EndUpdate bracket all 206 additions.
    model.BeginUpdate();
    for (int i = 0; i < 6; ++i) {
        TIVirtualGridLine &line = grid.Lines().Add();
        line.SetCellCaption(0, FormatString(u"Folder %.2d", {i + 1}));
        line.SetCellImageIndex(0, 0);
    }
    for (int i = 0; i < 200; ++i) {
        // The actual size falls between 0 and 3,999,999 bytes.
        const auto actual = static_cast<std::int64_t>(random() % 4000000);
        // The stored size lies between a quarter and three quarters of the actual size. For actual
        // 4000 it is 1000 + (0..2000). The + 1 keeps the modulus above zero when actual is 0 or 1.
        const auto stored = actual / 4 + static_cast<std::int64_t>(random() % (actual / 2 + 1));
        TIVirtualGridLine &line = grid.Lines().Add();
        // The stem changes on each line and the extension every 8 lines. For example, i = 9 gives
        // "setup10.exe".
        line.SetCellCaption(
            0, FormatString(u"%s%d%s", {kStems[i % 8], i + 1, kExtensions[(i / 8) % 8]}));
        line.SetCellCaption(1, FormatString(u"%.1f kB", {static_cast<double>(actual) / 1024}));
        line.SetCellCaption(2, FormatString(u"%.1f kB", {static_cast<double>(stored) / 1024}));
        // A zero actual size would divide by zero, so a fixed 100.0 % is shown instead.
        line.SetCellCaption(3, actual > 0
                                   ? FormatString(u"%.1f %%", {100.0 * static_cast<double>(stored) /
                                                               static_cast<double>(actual)})
                                   : u"100.0 %");
        line.SetCellImageIndex(0, 1);
    }
    model.EndUpdate();
    model.SetSelectedIndex(8);
}

// The text is a heading plus 200 lines, long enough to push the error dialog into its scrolling
// layout.
std::u16string LongMessage()
{
    std::u16string text = u"Les entrées suivantes n'ont pas pu être lues :\n";
    for (int i = 1; i <= 200; ++i)
        text += FormatString(u"images/vacances/IMG_%d.jpg : somme de contrôle incorrecte\n",
                             {4000 + i});
    return text;
}

} // namespace

TImageSetView::TImageSetView(QWidget *parent)
    : QWidget(parent)
{
    // A fixed size at the full height lets the surrounding scroll box scroll over the whole sheet.
    setFixedSize(sizeHint());
}

// This is rounding-up division: with 100 names and 6 columns it gives (100 + 5) / 6 = 17 rows.
int TImageSetView::Rows(int columns) const
{
    const int count = static_cast<int>(StandardImageSet().Names().size());
    return (count + columns - 1) / std::max(columns, 1);
}

QSize TImageSetView::sizeHint() const
{
    const int small = Rows(kImageSetWidth / kNameCellWidth) * kNameCellHeight;
    const int large = Rows(kImageSetWidth / kLargeCell) * kLargeCell;
    // The height is two title rows, both grids and the 8-pixel gap, the same amounts paintEvent
    // advances by.
    return {kImageSetWidth, 2 * kTitleHeight + small + large + 8};
}

// The sheet is painted in two parts: every standard name with its 96 DPI image, then the 144 DPI
// images alone, each part in row-major cells.
void TImageSetView::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    const std::vector<std::u16string> names = StandardImageSet().Names();
    QFont title = font();
    title.setBold(true);
    const auto drawTitle = [&](int y, const QString &text) {
        painter.setFont(title);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QRect(4, y, width() - 8, kTitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         text);
        painter.setFont(font());
    };
    QFont nameFont = font();
    nameFont.setPixelSize(11);
    int y = 0;
    drawTitle(y, QStringLiteral("96 DPI (%1 images)").arg(names.size()));
    painter.setFont(nameFont);
    y += kTitleHeight;
    const int smallColumns = kImageSetWidth / kNameCellWidth;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const int column = static_cast<int>(i) % smallColumns;
        const int row = static_cast<int>(i) / smallColumns;
        const QRect cell(column * kNameCellWidth, y + row * kNameCellHeight, kNameCellWidth,
                         kNameCellHeight);
        // A missing bitmap leaves the cell with only its name. The image is centred in a 32-pixel
        // slot indented 4 pixels, and the name starts at 42 pixels.
        if (const IBitmapPtr bitmap = GetStandardBitmap(names[i], 96))
            painter.drawImage(cell.left() + 4 + (32 - bitmap->Width()) / 2,
                              cell.top() + (kNameCellHeight - bitmap->Height()) / 2,
                              bitmap->BlendImage());
        painter.drawText(cell.adjusted(42, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         ToQString(names[i]));
    }
    painter.setFont(font());
    // y advances by the same row count sizeHint uses, so the 144 DPI part starts where the height
    // was reserved for it.
    y += Rows(smallColumns) * kNameCellHeight + 8;
    drawTitle(y, QStringLiteral("144 DPI"));
    y += kTitleHeight;
    const int largeColumns = kImageSetWidth / kLargeCell;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const int column = static_cast<int>(i) % largeColumns;
        const int row = static_cast<int>(i) / largeColumns;
        const QRect cell(column * kLargeCell, y + row * kLargeCell, kLargeCell, kLargeCell);
        if (const IBitmapPtr bitmap = GetStandardBitmap(names[i], 144)) {
            painter.drawImage(cell.left() + (kLargeCell - bitmap->Width()) / 2,
                              cell.top() + (kLargeCell - bitmap->Height()) / 2,
                              bitmap->BlendImage());
        }
    }
}

TGalleryWindow::TGalleryWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("qvbgallery"));
    CreateToolBars();

    // The widgets are made without a parent. Adding them to a layout or to the tab widget
    // reparents them into the window.
    auto *controls = new QWidget;
    auto *grid = new QGridLayout(controls);
    grid->addWidget(CreateTrees(), 0, 0);
    grid->addWidget(CreateGrid(), 0, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(CreateButtons());
    right->addWidget(CreateLabels());
    right->addStretch(1);
    grid->addLayout(right, 0, 2);
    // Only the grid's column stretches; the trees and the right column keep their natural widths.
    grid->setColumnStretch(1, 1);

    auto *images = new TScrollBox97;
    images->setWidget(new TImageSetView);

    FTabs = new QTabWidget;
    FTabs->addTab(controls, QStringLiteral("Contrôles"));
    FTabs->addTab(images, QStringLiteral("Images standard"));
    setCentralWidget(FTabs);
    statusBar()->showMessage(QStringLiteral("Prêt"));
    resize(1240, 760);
}

void TGalleryWindow::CreateToolBars()
{
    auto *actions = new TActionList97(this);
    TSIImageList images;
    // The images follow the order of the action list below, so action n gets image n.
    images.SetStandardImages({u"Sb_Archive_New", u"Sb_Archive_Open", u"Sb_Std_Copy",
                              u"Sb_Folder_Export", u"Sb_Std_Help"});
    const struct
    {
        const char16_t *caption;
        const char16_t *hint;
        const char *shortcut;
    } items[] = {{u"&Nouveau", u"Crée une archive à partir d'un dossier", "Ctrl+N"},
                 {u"&Ouvrir", u"Ouvre une archive", "Ctrl+O"},
                 {u"&Copier", u"", "Ctrl+C"},
                 {u"&Exporter", u"Exporte le dossier sélectionné", ""},
                 {u"&Aide", u"Aide", "F1"}};
    int index = 0;
    for (const auto &item : items) {
        QAction *action = actions->AddAction(item.caption, item.hint,
                                             QKeySequence(QString::fromLatin1(item.shortcut)));
        action->setIcon(images.Icon(index++));
        connect(action, &QAction::triggered, this, [this, action] {
            // Removing '&' drops the mnemonic marker: "&Nouveau" shows as "Nouveau".
            statusBar()->showMessage(action->text().remove(QLatin1Char('&')));
        });
    }
    // Loaded is called only after all five actions have been added.
    actions->Loaded();

    auto *smooth = new TToolBar97(this);
    smooth->setWindowTitle(QStringLiteral("Dégradé"));
    auto *kelpa = new TToolBar97(this);
    kelpa->setWindowTitle(QStringLiteral("Trois lignes"));
    kelpa->SetKelpaGradient(true);
    kelpa->SetGradientColors(RGBColor(255, 255, 255), RGBColor(0xDC, 0xE6, 0xF4));
    smooth->SetGradientColors(RGBColor(255, 255, 255), RGBColor(0xC8, 0xD2, 0xE6));
    // Both tool bars hold the same QAction objects, so triggering an action from either bar runs
    // the one handler.
    for (QAction *action : actions->Actions()) {
        smooth->AddButton(action);
        kelpa->AddButton(action);
    }
    addToolBar(Qt::TopToolBarArea, smooth);
    // The break puts the second tool bar on a row of its own.
    addToolBarBreak();
    addToolBar(Qt::TopToolBarArea, kelpa);
}

QWidget *TGalleryWindow::CreateTrees()
{
    auto *box = new QGroupBox(QStringLiteral("TTreeView97"));
    auto *layout = new QVBoxLayout(box);
    auto *tree = new TTreeView97;
    const QIcon folder = StandardIcon(u"sb_folder_closed");
    auto *root = new QTreeWidgetItem(tree, QStringList(QStringLiteral("photos 2024.qvb")));
    root->setIcon(0, StandardIcon(u"sb_archive_open"));
    // Each of the four folders gets two subfolders.
    for (const char *name : {"docs", "images", "vacances", "été"}) {
        auto *node = new QTreeWidgetItem(root, QStringList(QString::fromUtf8(name)));
        node->setIcon(0, folder);
        for (int i = 1; i <= 2; ++i)
            (new QTreeWidgetItem(node, QStringList(QStringLiteral("sous-dossier %1").arg(i))))
                ->setIcon(0, folder);
    }
    root->setExpanded(true);
    // The second folder is expanded and made current, so the first tree opens with a selection.
    root->child(1)->setExpanded(true);
    tree->setCurrentItem(root->child(1));
    tree->setMinimumWidth(230);
    layout->addWidget(tree);

    auto *columns = new TTreeView97;
    // The first section shows the node text. The two extra texts of each node fill the "Fichiers"
    // and "Taille" sections, aligned right.
    columns->SetHeaderSections({{u"Dossier", 120, Qt::AlignLeft},
                                {u"Fichiers", 55, Qt::AlignRight},
                                {u"Taille", 60, Qt::AlignRight}});
    auto *top = new QTreeWidgetItem(columns, QStringList(QStringLiteral("racine")));
    columns->SetNodeExtraTexts(top, {u"12", u"3.4 MB"});
    const struct
    {
        const char *name, *files, *size;
    } nodes[] = {{"documents de travail", "7", "1.1 MB"},
                 {"images", "4", "2.2 MB"},
                 {"notes", "1", "0.1 MB"}};
    for (const auto &n : nodes) {
        auto *node = new QTreeWidgetItem(top, QStringList(QString::fromUtf8(n.name)));
        node->setIcon(0, folder);
        columns->SetNodeExtraTexts(node, {FromQString(QString::fromUtf8(n.files)),
                                          FromQString(QString::fromUtf8(n.size))});
    }
    (new QTreeWidgetItem(top->child(1), QStringList(QStringLiteral("miniatures"))))
        ->setIcon(0, folder);
    columns->expandAll();
    layout->addWidget(columns);
    return box;
}

QWidget *TGalleryWindow::CreateGrid()
{
    auto *box = new QGroupBox(QStringLiteral("TIVirtualGrid"));
    auto *layout = new QVBoxLayout(box);
    auto *grid = new TIVirtualGrid;
    FillGrid(*grid);
    layout->addWidget(grid);
    return box;
}

// Widgets are placed three per row by index / 3 and index % 3. The six styled buttons take rows 0
// and 1, the strip and glyph-only buttons row 2, and the dialog buttons indexes 9 to 13; the menu
// button ends at 14, row 4 column 2.
QWidget *TGalleryWindow::CreateButtons()
{
    auto *box = new QGroupBox(QStringLiteral("TBitBtn97"));
    auto *layout = new QGridLayout(box);
    const struct
    {
        const char16_t *caption;
        const char16_t *glyph;
        TButtonLayout layout;
        bool enabled;
    } buttons[] = {{u"Ok", u"sb_std_ok", blGlyphLeft, true},
                   {u"Annuler", u"sb_std_cancel", blGlyphRight, true},
                   {u"Enregistrer", u"Sb_Std_Save", blGlyphTop, true},
                   {u"Imprimer", u"sb_std_print", blGlyphBottom, true},
                   {u"Supprimer", u"sb_std_delete", blGlyphLeft, false},
                   {u"Rechercher", u"sb_std_find", blGlyphLeft, true}};
    int index = 0;
    for (const auto &b : buttons) {
        auto *button = new TBitBtn97(b.caption, box);
        button->SetGlyphStandard(b.glyph);
        button->SetLayout(b.layout);
        button->setEnabled(b.enabled);
        // The tooltip repeats the first letter of the caption: "Ok" gives "Ok (Alt+O)".
        button->setToolTip(QStringLiteral("%1 (Alt+%2)")
                               .arg(QString::fromStdU16String(b.caption))
                               .arg(QChar(b.caption[0])));
        layout->addWidget(button, index / 3, index % 3);
        ++index;
    }
    // a strip of two glyphs: up for the normal state, down for the disabled one
    QImage strip(32, 16, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    {
        QPainter painter(&strip);
        painter.drawImage(0, 0, GetStandardBitmap(u"sb_std_up")->BlendImage());
        painter.drawImage(16, 0, GetStandardBitmap(u"sb_std_down")->BlendImage());
    }
    for (const bool enabled : {true, false}) {
        auto *button = new TBitBtn97(enabled ? u"Deux images" : u"Désactivé", box);
        button->SetGlyph(strip);
        button->setEnabled(enabled);
        layout->addWidget(button, 2, enabled ? 0 : 1);
    }
    auto *glyphOnly = new TBitBtn97(u"Loupe", box);
    glyphOnly->SetGlyphStandard(u"sb_std_zoom_in");
    glyphOnly->SetShowCaption(false);
    layout->addWidget(glyphOnly, 2, 2);

    const struct
    {
        const char16_t *caption;
        const char16_t *glyph;
        const char *dialog;
    } dialogs[] = {{u"Erreur...", u"sb_std_error", "error"},
                   {u"Question...", u"sb_std_help", "question"},
                   {u"Information...", u"sb_std_info", "information"},
                   {u"Message long...", u"sb_std_text", "long"},
                   {u"Formaté...", u"sb_std_properties", "formatted"}};
    index = 9;
    for (const auto &d : dialogs) {
        auto *button = new TBitBtn97(d.caption, box);
        button->SetGlyphStandard(d.glyph);
        const QString name = QString::fromLatin1(d.dialog);
        // The dialog name is captured by value, since the loop variable does not outlive the loop.
        connect(button, &QPushButton::clicked, this, [this, name] { OpenDialog(name); });
        layout->addWidget(button, index / 3, index % 3);
        ++index;
    }
    FMenuButton = new TBitBtn97(u"Menu", box);
    FMenuButton->SetGlyphStandard(u"sb_std_down");
    FMenuButton->SetLayout(blGlyphRight);
    connect(FMenuButton, &QPushButton::clicked, this, [this] { PopUpMenu(); });
    layout->addWidget(FMenuButton, index / 3, index % 3);

    FMenu = new TPopupMenu97(this);
    const struct
    {
        const char16_t *caption;
        const char *shortcut;
        const char16_t *image;
    } items[] = {{u"Copier", "Ctrl+C", u"sb_std_copy"},
                 {u"Couper", "Ctrl+X", u"sb_std_cut"},
                 {u"Coller", "Ctrl+V", u"sb_std_paste"},
                 {u"-", "", u""},
                 {u"Tout sélectionner", "Ctrl+A", u"sb_std_select_all"},
                 {u"Propriétés", "", u"sb_std_properties"},
                 {u"Afficher la grille", "", u""},
                 {u"-", "", u""},
                 {u"Quitter", "Alt+F4", u"sb_std_exit"}};
    for (const auto &item : items) {
        TMenuItem97 *added =
            FMenu->AddItem(item.caption, QKeySequence(QString::fromLatin1(item.shortcut)));
        // An empty image string gives no image; checking the first character is enough.
        if (*item.image != 0)
            added->SetImageStandard(item.image);
        added->setStatusTip(QString::fromStdU16String(item.caption));
        if (std::u16string_view(item.caption) == u"Propriétés")
            added->setEnabled(false);
        if (std::u16string_view(item.caption) == u"Afficher la grille") {
            added->setCheckable(true);
            added->setChecked(true);
        }
    }
    // The first item, "Copier", becomes the menu's default item.
    FMenu->SetDefaultItem(FMenu->actions().front());
    return box;
}

QWidget *TGalleryWindow::CreateLabels()
{
    auto *box = new QGroupBox(QStringLiteral("TLabel97"));
    auto *layout = new QGridLayout(box);
    const struct
    {
        const char16_t *caption;
        TLabelBorderStyle border;
        bool rounded;
    } labels[] = {{u"Sans bordure", lbsNone, false}, {u"Simple", lbsSingle, false},
                  {u"Enfoncée", lbsSunken, false},   {u"En relief", lbsRaised, false},
                  {u"Plate", lbsFlat, false},        {u"Arrondie", lbsSingle, true}};
    int index = 0;
    for (const auto &l : labels) {
        auto *label = new TLabel97(box);
        label->SetCaption(l.caption);
        label->SetBorderStyle(l.border);
        label->Rounded = l.rounded;
        layout->addWidget(label, index / 3, index % 3);
        ++index;
    }
    auto *link = new TLabel97(box);
    link->SetCaption(u"Site web (lien actif)");
    link->SetActive(true);
    link->URL = u"https://www.example.org/";
    link->setToolTip(QStringLiteral("Ouvre le site (Ctrl+Clic)"));
    // The link label spans two columns of row 2.
    layout->addWidget(link, 2, 0, 1, 2);
    auto *disabled = new TLabel97(box);
    disabled->SetCaption(u"Désactivée");
    disabled->setEnabled(false);
    layout->addWidget(disabled, 2, 2);
    auto *icon = new TLabel97(box);
    icon->SetStdIcon(u"sb_std_info");
    icon->SetCaption(u"Avec une image standard");
    icon->SetBorderStyle(lbsFlat);
    layout->addWidget(icon, 3, 0, 1, 2);
    auto *hot = new TLabel97(box);
    hot->SetCaption(u"Rouge au survol");
    hot->SetActive(true);
    hot->SetHotColor(QColor(200, 0, 0));
    connect(hot, &TLabel97::clicked, this,
            [this] { statusBar()->showMessage(QStringLiteral("Clic sur l'étiquette")); });
    layout->addWidget(hot, 3, 2);
    // With a custom context menu policy, the box sends a position in its own coordinates. The menu
    // converts it to screen coordinates before popping up.
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(box, &QWidget::customContextMenuRequested, this,
            [this, box](const QPoint &at) { FMenu->popup(box->mapToGlobal(at)); });
    return box;
}

void TGalleryWindow::ShowImageSet()
{
    // Index 1 is the "Images standard" tab.
    FTabs->setCurrentIndex(1);
}

void TGalleryWindow::PopUpMenu()
{
    // The menu opens below the button, at its bottom-left corner.
    FMenu->popup(FMenuButton->mapToGlobal(QPoint(0, FMenuButton->height())));
}

// Returns false for an unknown name and shows nothing. The question dialog's answer is written to
// the status bar.
bool TGalleryWindow::OpenDialog(const QString &name)
{
    if (name == QStringLiteral("error")) {
        ShowErrorMessage(u"Format d'image non supporté.");
    } else if (name == QStringLiteral("question")) {
        const bool yes = AskQuestion(u"Nouvelle version non signée, installer quand même?");
        statusBar()->showMessage(yes ? QStringLiteral("Réponse : oui")
                                     : QStringLiteral("Réponse : non"));
    } else if (name == QStringLiteral("information")) {
        ShowInformationMessage(u"Done.");
    } else if (name == QStringLiteral("long")) {
        ShowErrorMessage(LongMessage());
    } else if (name == QStringLiteral("formatted")) {
        ShowInformationMessageFmt(u"Mise à jour effectuée vers une %s\r\n\r\nMerci de relancer %s.",
                                  {u"version signée par \"Velmora\".", u"QVBExplorer"});
    } else {
        return false;
    }
    return true;
}

// The status bar reports the menu opening, closing and each item being selected, using the status
// tip set in CreateButtons. A select event with no item leaves it unchanged, and every event still
// reaches QMainWindow.
bool TGalleryWindow::event(QEvent *event)
{
    if (event->type() == kMenuLoopEnterEvent) {
        statusBar()->showMessage(QStringLiteral("Menu ouvert"));
    } else if (event->type() == kMenuLoopExitEvent) {
        statusBar()->showMessage(QStringLiteral("Menu fermé"));
    } else if (event->type() == MenuSelectEventType()) {
        const auto *selected = static_cast<TMenuSelectEvent *>(event);
        if (selected->Item != nullptr)
            statusBar()->showMessage(selected->Item->statusTip());
    }
    return QMainWindow::event(event);
}

} // namespace qvb
