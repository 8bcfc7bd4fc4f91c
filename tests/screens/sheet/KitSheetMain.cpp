// Renders every kit component in its states onto one sheet and saves it as a PNG:
//   olvex_kit_sheet <output.png>
// Runs headless (QT_QPA_PLATFORM=offscreen); the reviewer looks at the picture.

#include "sharedui/OlvexActivityRail.h"
#include "sharedui/OlvexBackdrop.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexCard.h"
#include "sharedui/OlvexCinema.h"
#include "sharedui/OlvexCountBadge.h"
#include "sharedui/OlvexDropZone.h"
#include "sharedui/OlvexEmptyState.h"
#include "sharedui/OlvexFlashLine.h"
#include "sharedui/OlvexFormat.h"
#include "sharedui/OlvexHeroHeader.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexLightTrailSidebarBackground.h"
#include "sharedui/OlvexPageHeader.h"
#include "sharedui/OlvexResultSummary.h"
#include "sharedui/OlvexSegmentBar.h"
#include "sharedui/OlvexSidebarRow.h"
#include "sharedui/OlvexStatTile.h"
#include "sharedui/OlvexStatusBar.h"
#include "sharedui/OlvexStatusPill.h"
#include "sharedui/OlvexTheme.h"
#include "sharedui/OlvexThickProgress.h"
#include "sharedui/CopyButton.h"
#include "sharedui/OlvexUtilityPage.h"
#include "sharedui/UtilityControlsCard.h"

#include <QApplication>
#include <QCheckBox>
#include <QEnterEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QHeaderView>
#include <QVBoxLayout>

#include <cstdio>

using namespace olvex;

namespace {

// Stands in for the mouse, which a headless run doesn't have. sendEvent() delivers at once and
// takes no ownership, so the event can live on the stack and the widget has handled it when this
// returns.
void hover(QWidget* widget)
{
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(widget, &enter);
}

// Returns a label without a parent; the layout it is added to gives it one, and with that an
// owner.
QLabel* heading(const QString& text)
{
    auto* label = new QLabel(text);
    // Keeps text that looks like markup from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(OlvexType::eyebrow());
    // The colour is read once and stored in the label, so the theme must be set up before a
    // heading is made.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, OlvexTheme::textTertiary());
    label->setPalette(palette);
    return label;
}

// A grid of the palette: each base token, then each semantic pair as light | dark halves.
class SwatchGrid : public QWidget {
public:
    // Room for 12 columns of 62 px (744) and, at 34 px a row, four rows of tokens above the pairs,
    // which start at y = 140. Four rows of pairs end at 140 + 4 * 36 = 284. A catalogue of more
    // than 48 entries needs new numbers here and in paintEvent().
    SwatchGrid() { setFixedSize(760, 290); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(olvexFont(8.5));
        const int cell = 62;
        int index = 0;
        for (const OlvexNamedRgb& token : colorTokenCatalogue()) {
            // Fills row by row, 12 to a row: index 13 is column 1 of row 1, so its box starts at
            // (62, 34) and is 58 px wide, which leaves a 4 px gap.
            const QRect box((index % 12) * cell, (index / 12) * 34, cell - 4, 20);
            painter.fillRect(box, token.rgb.toColor());
            painter.setPen(OlvexTheme::textSecondary(this));
            // The name goes directly under its swatch: the box moved down by its own height of 20
            // and cut to 12 px, which ends 2 px before the next row.
            painter.drawText(box.translated(0, 20).adjusted(0, 0, 0, -8), Qt::AlignLeft, QString::fromLatin1(token.name));
            ++index;
        }
        // The pairs count from zero again because their block has its own starting height.
        index = 0;
        for (const OlvexNamedDynamicColor& pair : semanticCatalogue()) {
            const QRect box((index % 12) * cell, 140 + (index / 12) * 36, cell - 4, 20);
            // The box is 58 px wide, so each half gets 29. Both colours are asked for by name and
            // not through the current appearance, so the light one shows on the dark sheet too.
            painter.fillRect(box.adjusted(0, 0, -box.width() / 2, 0), pair.pair->light());
            painter.fillRect(box.adjusted(box.width() / 2, 0, 0, 0), pair.pair->dark());
            painter.setPen(OlvexTheme::textSecondary(this));
            painter.drawText(box.translated(0, 20).adjusted(0, 0, 0, -6), Qt::AlignLeft, QString::fromLatin1(pair.name));
            ++index;
        }
    }
};

// Lays the styles out as rows and the states as columns. Row 0 and column 0 hold the headings,
// which is why the buttons sit at row + 1 and column + 1.
QWidget* buttonsSection()
{
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setSpacing(10);
    const QStringList states = {QStringLiteral("normal"), QStringLiteral("hovered"), QStringLiteral("pressed"),
                                QStringLiteral("disabled")};
    const QList<std::pair<OlvexButtonStyle, QString>> styles = {{OlvexButtonStyle::primary, QStringLiteral("Primary")},
                                                                {OlvexButtonStyle::secondary, QStringLiteral("Secondary")},
                                                                {OlvexButtonStyle::tertiary, QStringLiteral("Tertiary")},
                                                                {OlvexButtonStyle::danger, QStringLiteral("Danger")}};
    for (int column = 0; column < states.size(); ++column)
        grid->addWidget(heading(states[column]), 0, column + 1);
    for (int row = 0; row < styles.size(); ++row) {
        grid->addWidget(heading(styles[row].second), row + 1, 0);
        for (int column = 0; column < states.size(); ++column) {
            // The ampersand is there to be looked at: Qt's own buttons read a single one as a
            // shortcut marker and don't draw it.
            auto* button = new OlvexButton(styles[row].second + QStringLiteral(" & more"), styles[row].first);
            if (column == 1)
                hover(button);
            // Sets the held-down look directly, since no mouse press takes place.
            if (column == 2)
                button->setDown(true);
            if (column == 3)
                button->setEnabled(false);
            grid->addWidget(button, row + 1, column + 1);
        }
    }
    return box;
}

// Shows the same items in two rails, one with a selection and a badge and one with neither.
QWidget* railSection()
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setSpacing(16);
    // The first string of an item is the id that setSelection() is given. The last label is much
    // longer than the others, so the picture shows how the rail copes with it.
    const QList<OlvexRailItem> items = {
        {QStringLiteral("library"), QStringLiteral("Library"), OlvexSymbol("music.note.house")},
        {QStringLiteral("now-playing"), QStringLiteral("Now Playing"), OlvexSymbol("play.circle")},
        {QStringLiteral("playlists"), QStringLiteral("Playlists"), OlvexSymbol("music.note.list")},
        {QStringLiteral("effects"), QStringLiteral("Effects"), OlvexSymbol("slider.vertical.3")},
        {QStringLiteral("convert"), QStringLiteral("Convert and export everything at once"),
         OlvexSymbol("arrow.triangle.2.circlepath")}};
    for (const bool withBadge : {true, false}) {
        auto* rail = new OlvexActivityRail;
        rail->setItems(items);
        // No item has the id "nothing", so the second rail is drawn without a selection.
        rail->setSelection(withBadge ? QStringLiteral("now-playing") : QStringLiteral("nothing"));
        if (withBadge)
            rail->setBadge(OlvexRailBadge{QStringLiteral("PRO"), OlvexSemantic::gold.color(), QStringLiteral("Maker build")});
        auto* settings = new OlvexButton(QStringLiteral("⚙"), OlvexButtonStyle::tertiary);
        rail->setBottomWidget(settings);
        rail->setFixedHeight(520);
        // Index 2 is Playlists, which isn't selected in either rail, so the hover look is seen
        // apart from the selected one. The buttons are reached by index, so the items have to be
        // set first.
        hover(rail->itemButtons().at(2));
        row->addWidget(rail);
    }
    row->addStretch(1);
    return box;
}

// Stacks the parts of the window frame in one column: segment bar, status bar, page headers, and a
// line of formatted numbers.
QWidget* shellSection()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setSpacing(12);
    auto* bar = new OlvexSegmentBar;
    bar->setSegments({{QStringLiteral("library.folders"), QStringLiteral("Folders")},
                      {QStringLiteral("library.songs"), QStringLiteral("Songs")},
                      {QStringLiteral("library.albums"), QStringLiteral("Albums")},
                      {QStringLiteral("library.artists"), QStringLiteral("Artists")}});
    // Selects by id, not by position, so the string must match one of the ids above.
    bar->setSelection(QStringLiteral("library.songs"));
    bar->setTrailingWidget(new OlvexButton(QStringLiteral("Add Folder…"), OlvexButtonStyle::secondary));
    // Index 2 is Albums. The heading below names both the selected and the hovered segment, so it
    // has to change along with these two lines.
    hover(bar->pills().at(2));
    column->addWidget(heading(QStringLiteral("Segment bar (Songs selected, Albums hovered)")));
    column->addWidget(bar);

    auto* status = new OlvexStatusBar;
    status->leadingLayout()->addWidget(
        new OlvexStatusChip(QStringLiteral("Nothing playing"), QString(OlvexSymbol("music.note")), OlvexTheme::textSecondary()));
    // The empty callback is enough, because nothing on the sheet is ever clicked; it lets a chip
    // with an action be compared with the chips without one.
    status->trailingLayout()->addWidget(new OlvexStatusChip(QStringLiteral("12,480 tracks"), std::nullopt,
                                                            OlvexTheme::accent(), QStringLiteral("Library"), [] {}));
    status->trailingLayout()->addWidget(new OlvexStatusChip(QStringLiteral("Secure Mode"), QString(OlvexSymbol("lock.fill")),
                                                            OlvexSemantic::gold.color()));
    status->trailingLayout()->addWidget(new OlvexStatusChip(QStringLiteral("ffmpeg missing"),
                                                            QString(OlvexSymbol("exclamationmark.triangle.fill")),
                                                            OlvexTheme::warning(), std::nullopt, [] {}));
    column->addWidget(heading(QStringLiteral("Status bar and chips")));
    column->addWidget(status);

    column->addWidget(heading(QStringLiteral("Page headers")));
    auto* header = new OlvexPageHeader(QStringLiteral("Songs"), QStringLiteral("Every track in the watched folders"),
                                       OlvexSymbol("music.note"));
    header->trailingLayout()->addWidget(new OlvexButton(QStringLiteral("Play All"), OlvexButtonStyle::primary));
    column->addWidget(header);
    // The counterpart of the header above: no symbol and an empty subtitle, to show what the
    // layout does without them.
    column->addWidget(new OlvexPageHeader(QStringLiteral("No symbol"), QString()));
    // Puts the formatters' results into a heading so they can be read in the picture. The inputs
    // cover two sizes of byte count, a rate with a fraction, a rate below one and a count of seven
    // digits.
    column->addWidget(heading(QStringLiteral("Formats: ") + OlvexFormat::bytes(1500) + QStringLiteral(" · ")
                              + OlvexFormat::bytes(1'530'000) + QStringLiteral(" · ") + OlvexFormat::rate(2048.9)
                              + QStringLiteral(" · ") + OlvexFormat::rate(0.5) + QStringLiteral(" · ")
                              + OlvexFormat::count(1234567)));
    return box;
}

// Arranges the panels in two columns and three rows, with contrasting states next to each other
// where a component has them.
QWidget* panelsSection()
{
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setSpacing(12);

    auto* card = new OlvexCard(QStringLiteral("Crossfade"));
    card->contentLayout()->addWidget(new QCheckBox(QStringLiteral("Fade between tracks")));
    card->contentLayout()->addWidget(new QLineEdit(QStringLiteral("6 seconds")));
    grid->addWidget(card, 0, 0);

    auto* empty = new OlvexEmptyState(QStringLiteral("No Songs"), OlvexSymbol("music.note"),
                                      QStringLiteral("Add a folder to start your library."));
    grid->addWidget(empty, 0, 1);

    // The fourth argument is the targeted state. It is passed in because no drag happens here:
    // false for this zone and true for the next.
    auto* idle = new OlvexDropZone(QStringLiteral("Drop a video"), QStringLiteral("MP4, MOV or MKV up to any size"),
                                   OlvexSymbol("square.and.arrow.down"), false, std::nullopt, [] {});
    auto* targeted = new OlvexDropZone(QStringLiteral("Release to add"), std::nullopt, OlvexSymbol("square.and.arrow.down"), true);
    grid->addWidget(idle, 1, 0);
    grid->addWidget(targeted, 1, 1);

    using Count = OlvexResultSummary::Count;
    // The two failure counts, 2 and 0, show whether that emphasis treats zero differently. The
    // first file name contains markup, so the picture also shows whether names are drawn
    // literally.
    auto* summary = new OlvexResultSummary(
        {{QStringLiteral("Converted"), 42, Count::Emphasis::primary},
         {QStringLiteral("Skipped"), 3, Count::Emphasis::neutral},
         {QStringLiteral("Failed"), 2, Count::Emphasis::failure},
         {QStringLiteral("Failed (none)"), 0, Count::Emphasis::failure}},
        QStringLiteral("Skipped files were already in the target format."),
        {{QStringLiteral("Song <b>A</b>.ogg"), QStringLiteral("ffmpeg exited with status 1")},
         {QStringLiteral("Song B.ape"), QStringLiteral("Unsupported codec")}},
        [] {});
    grid->addWidget(summary, 2, 0);

    auto* utility = new UtilityControlsCard;
    utility->contentLayout()->addWidget(heading(QStringLiteral("Utility controls card")));
    auto* copyRow = new QHBoxLayout;
    copyRow->addWidget(new CopyButton(QStringLiteral("/home/user/Music")));
    auto* copied = new CopyButton(QStringLiteral("copied text"));
    // Called in place of a click, so this button can be seen after a copy beside one that hasn't
    // been used.
    copied->copy();
    copyRow->addWidget(copied);
    // An empty string shows the button with nothing to copy.
    copyRow->addWidget(new CopyButton(QString()));
    copyRow->addStretch(1);
    utility->contentLayout()->addLayout(copyRow);
    grid->addWidget(utility, 2, 1);
    return box;
}

// Uses plain Qt widgets with no styling of their own, so what the picture shows of them comes from
// the theme applied to the application in main().
QWidget* stockSection()
{
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setSpacing(10);
    auto* unchecked = new QCheckBox(QStringLiteral("Unchecked"));
    auto* checked = new QCheckBox(QStringLiteral("Checked"));
    checked->setChecked(true);
    auto* partial = new QCheckBox(QStringLiteral("Partial"));
    partial->setTristate(true);
    partial->setCheckState(Qt::PartiallyChecked);
    auto* disabled = new QCheckBox(QStringLiteral("Disabled"));
    // Checked as well as disabled, so the tick is visible in its disabled colours too.
    disabled->setChecked(true);
    disabled->setEnabled(false);
    grid->addWidget(unchecked, 0, 0);
    grid->addWidget(checked, 0, 1);
    grid->addWidget(partial, 0, 2);
    grid->addWidget(disabled, 0, 3);
    auto* radioOn = new QRadioButton(QStringLiteral("Radio on"));
    // Radio buttons with the same parent exclude each other. Both end up in this box, so only one
    // of the two can be shown on.
    radioOn->setChecked(true);
    grid->addWidget(radioOn, 1, 0);
    grid->addWidget(new QRadioButton(QStringLiteral("Radio off")), 1, 1);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("Flat"), QStringLiteral("Rock")});
    grid->addWidget(combo, 1, 2);
    auto* spin = new QSpinBox;
    // These values rely on Qt's default ranges: 0 to 99 for the spin box and the slider, 0 to 100
    // for the progress bar. A value outside would be clamped.
    spin->setValue(42);
    grid->addWidget(spin, 1, 3);
    auto* field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("Search songs"));
    grid->addWidget(field, 2, 0, 1, 2);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setValue(60);
    grid->addWidget(slider, 2, 2);
    auto* progress = new QProgressBar;
    progress->setValue(35);
    grid->addWidget(progress, 2, 3);
    auto* table = new QTableWidget(2, 3);
    table->setHorizontalHeaderLabels({QStringLiteral("Title"), QStringLiteral("Artist"), QStringLiteral("Time")});
    table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Blue in Green")));
    table->setItem(0, 1, new QTableWidgetItem(QStringLiteral("Miles Davis")));
    table->setItem(0, 2, new QTableWidgetItem(QStringLiteral("5:37")));
    // Row 0 has the text and row 1 the selection, so normal cells and the highlight can be seen
    // separately; row 1 has no items.
    table->selectRow(1);
    table->setFixedHeight(96);
    // Widens the Time column to the table's right edge, so no bare strip is left beside it.
    table->horizontalHeader()->setStretchLastSection(true);
    grid->addWidget(table, 3, 0, 1, 4);
    return box;
}

// Paints a gradient with a bright disc, which gives the hero header a picture without the program
// needing an image file.
QImage sampleArt()
{
    // A new QImage holds undefined pixels, so the gradient fill below must cover all of it before
    // anything else is drawn.
    QImage art(640, 360, QImage::Format_RGB32);
    QPainter painter(&art);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 640, 360);
    sky.setColorAt(0, QColor(0x2a, 0x4d, 0x8f));
    sky.setColorAt(1, QColor(0xe0, 0x8a, 0x3c));
    painter.fillRect(art.rect(), sky);
    painter.setBrush(QColor(0xfa, 0xe0, 0x9a));
    // Without this the disc would get the painter's default black outline.
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(470, 130), 70, 70);
    return art;
}

QWidget* cinemaSection()
{
    auto* box = new QWidget;
    // A plain child widget doesn't fill its own background. Without this the Window colour set
    // below would not be painted and the backdrop would show through.
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, OlvexSemantic::cinemaGround.color());
    box->setPalette(palette);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(12);

    auto* hero = new OlvexHeroHeader(QStringLiteral("Evening Cinema"), QStringLiteral("Twelve films · 18 h 40 min"),
                                     sampleArt());
    hero->trailingLayout()->addWidget(new OlvexStatusPill(QStringLiteral("Ready"), OlvexStatusPill::Tone::good));
    column->addWidget(hero);

    auto* middle = new QHBoxLayout;
    auto* sidebar = new OlvexLightTrailSidebarBackground;
    sidebar->setFixedSize(220, 260);
    // The layout belongs to the background widget itself, so the rows become its children and are
    // drawn on top of what it paints.
    auto* rows = new QVBoxLayout(sidebar);
    rows->setContentsMargins(10, 12, 10, 12);
    auto* selected = new OlvexSidebarRow(QStringLiteral("Films"), OlvexSymbol("film"));
    selected->setSelected(true);
    rows->addWidget(selected);
    rows->addWidget(new OlvexSidebarRow(QStringLiteral("Series"), OlvexSymbol("film.stack")));
    auto* pressed = new OlvexSidebarRow(QStringLiteral("Pressed row"), OlvexSymbol("star.fill"));
    // Like the pressed buttons above, held down by state and not by a mouse press.
    pressed->setDown(true);
    rows->addWidget(pressed);
    // No symbol is given, which shows how a row with text alone lines up with the others.
    rows->addWidget(new OlvexSidebarRow(QStringLiteral("Plain text row")));
    rows->addStretch(1);
    middle->addWidget(sidebar);

    auto* tiles = new QGridLayout;
    tiles->addWidget(new OlvexStatTile(OlvexSymbol("film"), QStringLiteral("128"), QStringLiteral("Films")), 0, 0);
    tiles->addWidget(new OlvexStatTile(OlvexSymbol("clock"), QStringLiteral("311:08"), QStringLiteral("Hours watched")), 0, 1);

    auto* pills = new QHBoxLayout;
    for (const auto& [text, tone] : {std::pair{QStringLiteral("Good"), OlvexStatusPill::Tone::good},
                                     std::pair{QStringLiteral("Warn"), OlvexStatusPill::Tone::warn},
                                     std::pair{QStringLiteral("Bad"), OlvexStatusPill::Tone::bad},
                                     std::pair{QStringLiteral("Info"), OlvexStatusPill::Tone::info},
                                     std::pair{QStringLiteral("Neutral"), OlvexStatusPill::Tone::neutral}})
        pills->addWidget(new OlvexStatusPill(text, tone));
    // Covers zero, one digit, four digits and a negative number, where the badge's text or width
    // may differ.
    for (const std::int64_t count : {0, 7, 1234, -3})
        pills->addWidget(new OlvexCountBadge(count));
    pills->addStretch(1);
    tiles->addLayout(pills, 1, 0, 1, 2);
    // Row 0 holds the tiles and row 1 the pills across both columns, so the progress bars start at
    // row 2.
    int row = 2;
    // -0.5 and 1.7 lie outside 0 to 1, so the sheet shows what both the bar and its percent text
    // make of values beyond either end.
    for (const double value : {-0.5, 0.125, 0.6, 1.7}) {
        tiles->addWidget(new OlvexThickProgress(value), row, 0);
        // The increment comes with the second widget, so a bar and its text share a row. After
        // four values row is 6, where the flash line goes.
        tiles->addWidget(heading(OlvexThickProgress::percentText(value)), row++, 1);
    }
    // The alignment keeps the line at its own width; without it the layout would be free to
    // stretch it across the column.
    tiles->addWidget(new OlvexFlashLine(QStringLiteral("Saved to Favourites")), row, 0, Qt::AlignLeft);
    // The stretch factor hands the width left beside the 220 px sidebar to the tiles.
    middle->addLayout(tiles, 1);
    column->addLayout(middle);
    return box;
}

QWidget* iconsSection()
{
    class IconGrid : public QWidget {
    public:
        IconGrid()
        {
            const int count = int(OlvexIcons::symbolNames().size());
            // Adding 23 before dividing rounds up to whole rows of 24: 24 symbols need 47 / 24 = 1
            // row (30 px) and 25 need 48 / 24 = 2 rows (60 px). The row length must match the 24
            // in paintEvent().
            setFixedSize(760, ((count + 23) / 24) * 30);
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            int index = 0;
            for (const QString& name : OlvexIcons::symbolNames()) {
                // Steps of 31 by 30 px around a 20 px icon: index 25 is column 1 of row 1, at (31,
                // 30). The last column ends at 23 * 31 + 20 = 733, inside the width of 760.
                OlvexIcons::paint(painter, QRectF((index % 24) * 31.0, (index / 24) * 30.0, 20, 20), name,
                                  OlvexTheme::textSecondary(this));
                ++index;
            }
        }
    };
    return new IconGrid;
}

} // namespace

// Exits with 0 when the picture is written, 1 when it can't be saved and 2 when no output path is
// given.
int main(int argc, char** argv)
{
    // Qt picks its platform while QApplication is constructed, so the default has to be in place
    // before that. A value already set is kept, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Checked after QApplication is made, because that removes the options Qt itself understands
    // from argc and argv. What is left at index 1 is then the output path.
    if (argc < 2) {
        std::fprintf(stderr, "usage: olvex_kit_sheet <output.png>\n");
        return 2;
    }
    // The look is settled before the first widget exists: heading() and cinemaSection() copy theme
    // colours into palettes as they run and would keep the old ones after a later change.
    OlvexAppearance::setPolicy(OlvexAppearancePolicy::darkOnly);
    OlvexTheme::setSignature(OlvexSignature::gold);
    OlvexMotion::setReduceMotion(true); // states show at once, without animating
    OlvexTheme::apply(app);

    // Lives on the stack and owns the layouts and widgets added below through Qt's parent links.
    // Being declared after app, it is destroyed first, as widgets must be.
    OlvexBackdrop sheet;
    auto* columns = new QHBoxLayout(&sheet);
    columns->setContentsMargins(24, 24, 24, 24);
    columns->setSpacing(28);
    auto* left = new QVBoxLayout;
    left->setSpacing(12);
    left->addWidget(heading(QStringLiteral("PALETTE — base tokens, then semantic pairs (light | dark)")));
    left->addWidget(new SwatchGrid);
    left->addWidget(heading(QStringLiteral("BUTTONS")));
    left->addWidget(buttonsSection());
    left->addWidget(heading(QStringLiteral("SHELL")));
    left->addWidget(shellSection());
    left->addWidget(heading(QStringLiteral("STOCK WIDGETS")));
    left->addWidget(stockSection());
    left->addWidget(heading(QStringLiteral("SYMBOLS")));
    left->addWidget(iconsSection());
    // Takes up the spare height, so the sections stay together at the top when another column is
    // taller. The other two columns end the same way.
    left->addStretch(1);
    auto* middle = new QVBoxLayout;
    middle->addWidget(heading(QStringLiteral("RAIL — selected + badge · nothing selected")));
    middle->addWidget(railSection());
    middle->addStretch(1);
    auto* right = new QVBoxLayout;
    right->setSpacing(12);
    right->addWidget(heading(QStringLiteral("PANELS")));
    right->addWidget(panelsSection());
    right->addWidget(heading(QStringLiteral("CINEMA")));
    right->addWidget(cinemaSection());
    right->addStretch(1);
    columns->addLayout(left);
    columns->addLayout(middle);
    // Only this column has a stretch factor, so it receives the extra width when the sheet is
    // wider than its contents need.
    columns->addLayout(right, 1);

    sheet.resize(2000, 1400);
    sheet.show();
    // Grows the sheet to its contents but never below 2000 by 1200, each direction on its own: a
    // hint of 1800 by 1700 gives 2000 by 1700. A fixed size could squeeze the sections as more are
    // added.
    sheet.resize(sheet.sizeHint().expandedTo(QSize(2000, 1200)));
    // Lets the pending resize and layout events take effect, so the grab shows the widgets in
    // their final places.
    QApplication::processEvents();
    const QImage image = sheet.grab().toImage();
    // The picture format follows from the file name's suffix, so a name without a known one fails
    // here, as does a folder that doesn't exist.
    if (!image.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
