#include "editor/EditorOptions.h"

#include "editor/EditorCard.h"
#include "editor/EditorChips.h"
#include "editor/EditorModel.h"
#include "editor/EditorOptionLabels.h"
#include "editor/EditorOptionStyle.h"
#include "editor/EditorSplitRow.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace varnel {

namespace Labels = EditorOptionLabels;

template <typename T>
QWidget* EditorOptions::chips(T EditorChoices::* field, const QList<T>& options, QString (*title)(T), EditorCard* card)
{
    EditorChips::Binding<T> binding{
        [this, field] { return m_model.choices().*field; },
        [this, field](const T& value) { editChoices([&](EditorChoices& choices) { choices.*field = value; }); }};
    EditorChips* row = EditorChips::make<T>(options, std::move(binding), &EditorChips::always<T>,
                                            [title](const T& value) { return title(value); }, card);
    follow(card, [row] { row->refresh(); });
    return row;
}

template <typename T>
QWidget* EditorOptions::popup(T EditorChoices::* field, const QList<T>& values, const std::function<QString(T)>& label,
                              EditorCard* card)
{
    auto* menu = new QComboBox(card);
    menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    menu->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (const T& value : values)
        menu->addItem(label(value));
    connect(menu, &QComboBox::activated, this, [this, field, values](int index) {
        if (index >= 0 && index < values.size())
            editChoices([&](EditorChoices& choices) { choices.*field = values.at(index); });
    });
    // A value the list lacks (a join's 480p) shows no entry.
    follow(card, [this, menu, field, values] {
        const QSignalBlocker quiet(menu);
        menu->setCurrentIndex(static_cast<int>(values.indexOf(m_model.choices().*field)));
    });
    return menu;
}

QWidget* EditorOptions::sizePicker(EditResolution EditorChoices::* field, const QList<EditResolution>& values,
                                   const std::function<QString(EditResolution)>& label, EditorCard* card)
{
    auto* picker = new QWidget(card);
    auto* layout = new QHBoxLayout(picker);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(EditorCard::kRowSpacing);
    QWidget* menu = popup(field, values, label, card);
    menu->setObjectName(QStringLiteral("size-picker"));
    QWidget* size = sizeText(card);
    size->setObjectName(QStringLiteral("size-text"));
    layout->addWidget(menu, 0, Qt::AlignVCenter);
    layout->addWidget(size, 0, Qt::AlignVCenter);
    return picker;
}

// ---- Audio and Video ------------------------------------------------------------------------

EditorCard* EditorOptions::audioOutputCard()
{
    auto* card = new EditorCard(QStringLiteral("Output"), std::nullopt, this);
    QWidget* menu = popup(&EditorChoices::audioFormat, Labels::audioFormats(),
                          std::function<QString(AudioConvertFormat)>(Labels::audioFormat), card);
    menu->setObjectName(QStringLiteral("format-picker"));
    QWidget* size = sizeText(card);
    size->setObjectName(QStringLiteral("size-text"));
    card->addRow(QStringLiteral("Format"), {menu, size});
    return card;
}

EditorCard* EditorOptions::videoOutputCard()
{
    auto* card = new EditorCard(QStringLiteral("Output"), std::nullopt, this);
    card->addRow(QStringLiteral("Size"), {sizePicker(&EditorChoices::resolution, Labels::sizes(), Labels::size, card)});
    QWidget* quality = chips(&EditorChoices::quality, Labels::qualities(), Labels::quality, card);
    quality->setObjectName(QStringLiteral("quality-chips"));
    card->addRow(QStringLiteral("Quality"), {quality});
    QWidget* codec = chips(&EditorChoices::codec, Labels::codecs(), Labels::codec, card);
    codec->setObjectName(QStringLiteral("codec-chips"));
    QWidget* container = chips(&EditorChoices::container, Labels::containers(), Labels::container, card);
    container->setObjectName(QStringLiteral("container-chips"));
    card->addRow(QStringLiteral("Format"), {codec, container});
    card->contentLayout()->addWidget(EditorOptionStyle::caption(
        QStringLiteral("The data rate follows the picture: a frame that grows gets more, so it never looks blurred."),
        card));
    return card;
}

EditorCard* EditorOptions::frameCard()
{
    auto* card = new EditorCard(QStringLiteral("Frame"), std::nullopt, this);
    QWidget* shape = chips(&EditorChoices::frame, Labels::frames(), Labels::frame, card);
    shape->setObjectName(QStringLiteral("frame-chips"));
    card->addRow(QStringLiteral("Shape"), {shape});
    QWidget* mode = chips(&EditorChoices::frameMode, Labels::frameModes(), Labels::frameMode, card);
    mode->setObjectName(QStringLiteral("frame-mode-chips"));
    QWidget* modeRow = card->addRow({}, {mode});
    QLabel* caption = EditorOptionStyle::caption({}, card);
    caption->setObjectName(QStringLiteral("frame-caption"));
    card->contentLayout()->addWidget(caption);
    follow(card, [this, modeRow, caption] {
        const EditorChoices& choices = m_model.choices();
        modeRow->setHidden(choices.frame == EditFrame::Auto);
        caption->setText(frameCaption(choices));
    });
    return card;
}

EditorCard* EditorOptions::musicCard()
{
    auto* card = new EditorCard(QStringLiteral("Music"), std::nullopt, this);
    QWidget* sound = chips(&EditorChoices::musicMode, Labels::musicModes(), Labels::musicMode, card);
    sound->setObjectName(QStringLiteral("sound-chips"));
    card->addRow(QStringLiteral("Sound"), {sound});

    auto* track = new olvex::OlvexButton({}, olvex::OlvexButtonStyle::secondary, card);
    track->setObjectName(QStringLiteral("track"));
    connect(track, &QAbstractButton::clicked, this, &EditorOptions::musicSheetRequested);
    QWidget* trackRow = card->addRow(QStringLiteral("Track"), {track});

    auto* slider = new QSlider(Qt::Horizontal, card);
    slider->setObjectName(QStringLiteral("level"));
    slider->setRange(0, kSliderSteps);
    slider->setMaximumWidth(kSliderMaxWidth);
    slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QLabel* level = EditorOptionStyle::figures(olvex::OlvexTheme::textPrimary(card), card);
    level->setObjectName(QStringLiteral("level-text"));
    QWidget* levelRow = card->addRow(QStringLiteral("Level"), {slider, level});
    // The slider grows with the row up to its maximum width.
    static_cast<QBoxLayout*>(levelRow->layout())->setStretchFactor(slider, 1);
    connect(slider, &QSlider::valueChanged, this, [this](int value) {
        editChoices([value](EditorChoices& choices) { choices.musicLevel = double(value) / kSliderSteps; });
    });

    QLabel* caption = EditorOptionStyle::caption({}, card);
    caption->setObjectName(QStringLiteral("music-caption"));
    card->contentLayout()->addWidget(caption);

    follow(card, [this, track, trackRow, slider, level, levelRow, caption] {
        const EditorChoices& choices = m_model.choices();
        const bool mix = choices.musicMode == Soundtrack::Mode::Mix;
        trackRow->setHidden(choices.musicMode == Soundtrack::Mode::Original);
        levelRow->setHidden(!mix);
        caption->setHidden(choices.musicMode == Soundtrack::Mode::Original);
        track->setText(trackTitle(choices.music));
        const int position = static_cast<int>(std::lround(choices.musicLevel * kSliderSteps));
        if (slider->value() != position) {
            const QSignalBlocker quiet(slider);
            slider->setValue(position);
        }
        level->setText(levelText(choices.musicLevel));
        caption->setText(mix ? QStringLiteral("Plays under the video's own sound, looped to its length, faded in and out.")
                             : QStringLiteral("Replaces the video's sound, looped to its length, faded in and out."));
    });
    return card;
}

// ---- Trim and Split -------------------------------------------------------------------------

EditorCard* EditorOptions::trimCard()
{
    auto* card = new EditorCard(QStringLiteral("Trim"), std::nullopt, this);
    QLabel* range = EditorOptionStyle::figures(olvex::OlvexTheme::textPrimary(card), card);
    range->setObjectName(QStringLiteral("trim-text"));
    auto* start = new olvex::OlvexButton(QStringLiteral("Start at playhead"), olvex::OlvexButtonStyle::tertiary, card);
    start->setObjectName(QStringLiteral("trim-start"));
    auto* end = new olvex::OlvexButton(QStringLiteral("End at playhead"), olvex::OlvexButtonStyle::tertiary, card);
    end->setObjectName(QStringLiteral("trim-end"));
    connect(start, &QAbstractButton::clicked, this, &EditorOptions::setTrimStart);
    connect(end, &QAbstractButton::clicked, this, &EditorOptions::setTrimEnd);
    card->addRow(QStringLiteral("Keep"), {range, start, end});
    card->contentLayout()->addWidget(losslessBlock(card));
    card->contentLayout()->addWidget(resultRow(card));
    follow(card, [this, range] { range->setText(trimText(m_model.trim())); });
    return card;
}

EditorCard* EditorOptions::splitCard()
{
    auto* card = new EditorCard(QStringLiteral("Split points"), std::nullopt, this);
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(EditorCard::kSpacing);
    card->contentLayout()->addLayout(rows);

    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(8);
    auto* add =
        new olvex::OlvexButton(QStringLiteral("Add split point at playhead"), olvex::OlvexButtonStyle::secondary, card);
    add->setObjectName(QStringLiteral("add-split"));
    connect(add, &QAbstractButton::clicked, this, &EditorOptions::addSplitAtPlayhead);
    addRow->addWidget(add, 0, Qt::AlignVCenter);
    QLabel* hint = EditorOptionStyle::caption(QStringLiteral("Or click the timeline."), card);
    hint->setWordWrap(false);
    addRow->addWidget(hint, 0, Qt::AlignVCenter);
    addRow->addStretch(1);
    card->contentLayout()->addLayout(addRow);

    QLabel* notice = EditorOptionStyle::warning(card);
    notice->setObjectName(QStringLiteral("notice"));
    card->contentLayout()->addWidget(notice);
    card->contentLayout()->addWidget(losslessBlock(card));

    follow(card, [this, card, rows, add, notice] {
        card->setTrailing(partCountText(m_model.cuts().size()));
        showSplitRows(rows, card);
        add->setEnabled(m_model.current().has_value());
        const auto& text = m_model.notice();
        notice->setText(text.value_or(QString()));
        notice->setHidden(!text);
    });
    return card;
}

// ---- Crop and Turn --------------------------------------------------------------------------

EditorCard* EditorOptions::cropCard()
{
    auto* card = new EditorCard(QStringLiteral("Crop"), std::nullopt, this);
    QWidget* shape = chips(&EditorChoices::shape, Labels::shapes(), Labels::shape, card);
    shape->setObjectName(QStringLiteral("shape-chips"));
    card->addRow(QStringLiteral("Shape"), {shape});
    QWidget* space = chips(&EditorChoices::addSpace, QList<bool>{false, true}, Labels::addSpace, card);
    space->setObjectName(QStringLiteral("space-chips"));
    QWidget* spaceRow = card->addRow({}, {space});
    QLabel* caption = EditorOptionStyle::caption({}, card);
    caption->setObjectName(QStringLiteral("crop-caption"));
    card->contentLayout()->addWidget(caption);
    card->contentLayout()->addWidget(resultRow(card));
    follow(card, [this, spaceRow, caption] {
        const EditorChoices& choices = m_model.choices();
        const bool original = choices.shape == CropShape::Original;
        spaceRow->setHidden(original);
        caption->setHidden(original);
        caption->setText(cropCaption(choices.addSpace));
    });
    return card;
}

EditorCard* EditorOptions::turnCard()
{
    auto* card = new EditorCard(QStringLiteral("Turn"), std::nullopt, this);
    QWidget* turn = chips(&EditorChoices::turn, Labels::turns(), Labels::turn, card);
    turn->setObjectName(QStringLiteral("turn-chips"));
    card->addRow(QStringLiteral("Turn"), {turn});
    card->contentLayout()->addWidget(EditorOptionStyle::caption(
        QStringLiteral("Saves a rotated copy of every file in the list — instant and lossless where the file allows. "
                       "The originals stay."),
        card));
    return card;
}

// ---- Join -----------------------------------------------------------------------------------

EditorCard* EditorOptions::clipsCard()
{
    auto* card = new EditorCard(QStringLiteral("Clips"), std::nullopt, this);
    QLabel* order = EditorOptionStyle::caption({}, card);
    order->setObjectName(QStringLiteral("clips-caption"));
    card->contentLayout()->addWidget(order);

    auto* warning = new QWidget(card);
    warning->setObjectName(QStringLiteral("join-warning"));
    auto* warningLayout = new QHBoxLayout(warning);
    warningLayout->setContentsMargins(0, 0, 0, 0);
    warningLayout->setSpacing(6);
    auto* symbol = new QLabel(warning);
    const QColor tint = olvex::OlvexTheme::warning(card);
    symbol->setPixmap(QPixmap::fromImage(olvex::OlvexIcons::render(olvex::OlvexSymbol("exclamationmark.triangle"),
                                                                   QSizeF(12, 12), tint, card->devicePixelRatioF())));
    QLabel* warningText = EditorOptionStyle::warning(warning);
    warningText->setObjectName(QStringLiteral("join-warning-text"));
    warningLayout->addWidget(symbol, 0, Qt::AlignTop);
    warningLayout->addWidget(warningText, 1);
    card->contentLayout()->addWidget(warning);

    QLabel* caption = EditorOptionStyle::caption({}, card);
    caption->setObjectName(QStringLiteral("join-caption"));
    card->contentLayout()->addWidget(caption);

    follow(card, [this, card, order, warning, warningText, caption] {
        const QStringList& files = m_model.files();
        card->setTrailing(QString::number(files.size()) + QStringLiteral(" · top to bottom"));
        order->setText(clipsCaption(m_model.isManuallyOrdered()));
        const auto advice = joinWarning(files);
        warningText->setText(advice.value_or(QString()));
        warning->setHidden(!advice);
        caption->setText(joinCaption(files, m_model.choices(), m_model.mutedClipIndexes()));
    });
    return card;
}

EditorCard* EditorOptions::joinOutputCard()
{
    auto* card = new EditorCard(QStringLiteral("Output"), std::nullopt, this);
    card->addRow(QStringLiteral("Size"), {sizePicker(&EditorChoices::joinResolution, Labels::joinSizeChoices(),
                                                     Labels::joinSize, card)});
    QWidget* quality = chips(&EditorChoices::quality, Labels::qualities(), Labels::quality, card);
    quality->setObjectName(QStringLiteral("quality-chips"));
    card->addRow(QStringLiteral("Quality"), {quality});
    QLabel* caption = EditorOptionStyle::caption({}, card);
    caption->setObjectName(QStringLiteral("join-output-caption"));
    card->contentLayout()->addWidget(caption);
    follow(card, [this, caption] { caption->setText(joinOutputCaption(m_model.choices().joinResolution)); });
    return card;
}

} // namespace varnel
