// The palette, the semantic pairs and the lengths against the design table, and how a
// pair resolves by appearance.

#include "KitTestSupport.h"

#include "sharedui/OlvexTokens.h"

#include <QFontInfo>

#include <cstring>

namespace olvex {
namespace {

// One expected palette entry. The hex is written in upper case with a leading #, the form the
// tests bring the actual colour to before comparing.
struct TokenRow {
    const char* name;
    const char* hex;
};

// The base palette in declaration order, as the design table gives it (8-bit renderings).
constexpr TokenRow kTokenTable[] = {
    {"amber400", "#F7B84B"},
    {"amber700", "#A14D00"},
    {"azure400", "#3EA0FF"},
    {"azure700", "#1B4F82"},
    {"dusk500", "#28304D"},
    {"dusk600", "#1E2641"},
    {"dusk700", "#151830"},
    {"dusk800", "#101427"},
    {"cinemaAmber", "#F2B04D"},
    {"cinemaBlue", "#66A8F7"},
    {"cinemaGoldLight", "#FAC75C"},
    {"cinemaGold", "#E6B554"},
    {"cinemaBrown", "#1F1405"},
    {"cinemaGreen", "#61C78C"},
    {"cinemaRed", "#EB6161"},
    {"cobalt600", "#2465D6"},
    {"frost100", "#EAF0FB"},
    {"frost300", "#A9B8D8"},
    {"frost500", "#7A89A9"},
    {"line300", "#AEB7C8"},
    {"line700", "#324875"},
    {"gold300", "#E8C25A"},
    {"gold500", "#B8923A"},
    {"gold700", "#8A6D1F"},
    {"green400", "#3ED598"},
    {"green700", "#0E7A52"},
    {"navy700", "#182643"},
    {"navy950", "#060D1F"},
    {"navy900", "#0A1630"},
    {"navy800", "#101E3C"},
    {"white", "#FFFFFF"},
    {"paper50", "#F7F7FA"},
    {"paper100", "#F1F2F5"},
    {"paper150", "#EDEEF2"},
    {"paper200", "#E6E7EB"},
    {"slate500", "#6B7280"},
    {"slate600", "#4B5563"},
    {"slate900", "#111827"},
    {"red400", "#F97066"},
    {"red700", "#C24338"},
    {"teal300", "#3DD6CD"},
    {"teal700", "#0D7774"},
    {"teal800", "#0A5F5C"},
    {"violet200", "#A5A6FF"},
    {"violet300", "#8B8DF7"},
    {"violet500", "#5558E3"},
    {"violet700", "#4649CF"},
};

// One expected semantic pair, light half first. Both halves are strings, so swapping them compiles
// and shows up only as a failing row.
struct PairRow {
    const char* name;
    const char* lightHex;
    const char* darkHex;
};

// Rows are matched to the catalogue by position, so a new pair needs its row at the same place
// here. The halves are colours of the base palette: accent is azure700 in light and azure400 in
// dark. Rows such as the cinema ones repeat one colour because they look the same in both
// appearances.
constexpr PairRow kSemanticTable[] = {
    {"accent", "#1B4F82", "#3EA0FF"},
    {"accentFill", "#2465D6", "#2465D6"},
    {"surfaceRaised", "#FFFFFF", "#182643"},
    {"chrome", "#EDEEF2", "#0A1630"},
    {"control", "#FFFFFF", "#101E3C"},
    {"cinemaAccent", "#E6B554", "#E6B554"},
    {"cinemaAccentBright", "#FAC75C", "#FAC75C"},
    {"cinemaBad", "#EB6161", "#EB6161"},
    {"cinemaGood", "#61C78C", "#61C78C"},
    {"cinemaGround", "#101427", "#101427"},
    {"cinemaInfo", "#66A8F7", "#66A8F7"},
    {"cinemaPanel", "#151830", "#151830"},
    {"cinemaRaised", "#1E2641", "#1E2641"},
    {"cinemaStroke", "#28304D", "#28304D"},
    {"cinemaOnAccent", "#1F1405", "#1F1405"},
    {"cinemaWarn", "#F2B04D", "#F2B04D"},
    {"danger", "#C24338", "#F97066"},
    {"critical", "#C24338", "#F97066"},
    {"background", "#F1F2F5", "#060D1F"},
    {"backgroundDeep", "#E6E7EB", "#0A1630"},
    {"onAccent", "#FFFFFF", "#FFFFFF"},
    {"onDanger", "#FFFFFF", "#060D1F"},
    {"canvas", "#FFFFFF", "#060D1F"},
    {"onTeal", "#FFFFFF", "#FFFFFF"},
    {"onViolet", "#FFFFFF", "#FFFFFF"},
    {"surface", "#FFFFFF", "#101E3C"},
    {"goldDeep", "#B8923A", "#B8923A"},
    {"gold", "#8A6D1F", "#E8C25A"},
    {"tealDeep", "#0D7774", "#0D7774"},
    {"teal", "#0A5F5C", "#3DD6CD"},
    {"violetDeep", "#5558E3", "#5558E3"},
    {"violet", "#4649CF", "#8B8DF7"},
    {"success", "#0E7A52", "#3ED598"},
    {"positive", "#0E7A52", "#3ED598"},
    {"border", "#AEB7C8", "#324875"},
    {"text", "#111827", "#EAF0FB"},
    {"textPrimary", "#111827", "#EAF0FB"},
    {"textSecondary", "#4B5563", "#A9B8D8"},
    {"textTertiary", "#6B7280", "#7A89A9"},
    {"warning", "#A14D00", "#F7B84B"},
    {"caution", "#A14D00", "#F7B84B"},
};

TEST(OlvexTokensTest, BasePaletteMatchesTheTableInOrder)
{
    const auto catalogue = colorTokenCatalogue();
    // Fatal, because the loop uses one index for both tables and would read past the end of the
    // shorter one if their sizes differed.
    ASSERT_EQ(catalogue.size(), std::size(kTokenTable));
    for (size_t i = 0; i < catalogue.size(); ++i) {
        SCOPED_TRACE(kTokenTable[i].name);
        // STREQ compares the characters; EXPECT_EQ on two const char* would compare addresses.
        EXPECT_STREQ(catalogue[i].name, kTokenTable[i].name);
        // QColor::name() writes lower-case hex, so it is raised to the table's upper case first.
        EXPECT_EQ(catalogue[i].rgb.toColor().name().toUpper(), QString::fromLatin1(kTokenTable[i].hex));
        // name() leaves the alpha out, so a translucent token would pass the line above; opacity
        // needs its own check.
        EXPECT_EQ(catalogue[i].rgb.toColor().alpha(), 255);
    }
}

TEST(OlvexTokensTest, ComponentsAreTheFourDecimalValues)
{
    // The components, not the hex, are the values: amber400 is 0.9686/0.7216/0.2941.
    const QColor amber = OlvexColorToken::amber400.toColor();
    // 0.9686 × 255 is 246.99, which rounds to 247 or F7, the first byte in the table. QColor keeps
    // 16 bits a channel, steps of about 0.000015, so the tolerance of 0.0001 leaves room for that
    // rounding.
    EXPECT_NEAR(amber.redF(), 0.9686, 1e-4);
    EXPECT_NEAR(amber.greenF(), 0.7216, 1e-4);
    EXPECT_NEAR(amber.blueF(), 0.2941, 1e-4);
}

TEST(OlvexTokensTest, SemanticPairsMatchTheTableInOrder)
{
    const auto catalogue = semanticCatalogue();
    // Guards the shared index below, as in the base palette's test.
    ASSERT_EQ(catalogue.size(), std::size(kSemanticTable));
    for (size_t i = 0; i < catalogue.size(); ++i) {
        SCOPED_TRACE(kSemanticTable[i].name);
        EXPECT_STREQ(catalogue[i].name, kSemanticTable[i].name);
        // The catalogue holds pointers to the pairs. Both halves are read by name, so the
        // appearance in force plays no part in the comparison.
        EXPECT_EQ(catalogue[i].pair->light().name().toUpper(), QString::fromLatin1(kSemanticTable[i].lightHex));
        EXPECT_EQ(catalogue[i].pair->dark().name().toUpper(), QString::fromLatin1(kSemanticTable[i].darkHex));
    }
}

TEST(OlvexTokensTest, RepeatedPairsAreSeparateMembersWithEqualColours)
{
    // Pointers rather than copies, since the test compares where the members live as well as what
    // they hold.
    const std::pair<const OlvexDynamicColor*, const OlvexDynamicColor*> twins[] = {
        {&OlvexSemantic::danger, &OlvexSemantic::critical},
        {&OlvexSemantic::textPrimary, &OlvexSemantic::text},
        {&OlvexSemantic::success, &OlvexSemantic::positive},
        {&OlvexSemantic::warning, &OlvexSemantic::caution}};
    for (const auto& [first, second] : twins) {
        // Different addresses show that each name is a member of its own and not a reference to
        // its twin; the next two lines then require equal colours in both halves.
        EXPECT_NE(first, second);
        EXPECT_EQ(first->light(), second->light());
        EXPECT_EQ(first->dark(), second->dark());
    }
}

TEST(OlvexTokensTest, PairResolvesByAppearanceAndDefaultsToLight)
{
    EXPECT_EQ(OlvexSemantic::accent.resolve(OlvexColorScheme::dark).name(), QStringLiteral("#3ea0ff"));
    EXPECT_EQ(OlvexSemantic::accent.resolve(OlvexColorScheme::light).name(), QStringLiteral("#1b4f82"));
    // With no scheme known the pair falls back to its light half.
    EXPECT_EQ(OlvexSemantic::accent.resolve(std::nullopt).name(), QStringLiteral("#1b4f82"));
    // accentFill has #2465d6 in both halves, so resolving it gives the same colour either way.
    EXPECT_EQ(OlvexSemantic::accentFill.resolve(OlvexColorScheme::light), OlvexSemantic::accentFill.resolve(OlvexColorScheme::dark));
    // These two turn from white to near-black in the dark appearance, unlike onAccent below, which
    // stays white. Text on a danger fill therefore can't share the onAccent pair.
    for (const auto* pair : {&OlvexSemantic::onDanger, &OlvexSemantic::canvas}) {
        EXPECT_EQ(pair->light().name(), QStringLiteral("#ffffff"));
        EXPECT_EQ(pair->dark().name(), QStringLiteral("#060d1f"));
    }
    EXPECT_EQ(OlvexSemantic::onAccent.dark().name(), QStringLiteral("#ffffff"));
}

TEST(OlvexTokensTest, ColourFollowsTheWidgetItIsDrawnIn)
{
    QWidget lightWidget;
    // This is a copy of the widget's palette, so the changed colour takes effect only once
    // setPalette hands it back. The two widgets are set up alike except for their Window colour.
    QPalette light = lightWidget.palette();
    light.setColor(QPalette::Window, QColor(0xf1, 0xf2, 0xf5));
    lightWidget.setPalette(light);
    QWidget darkWidget;
    QPalette dark = darkWidget.palette();
    // This is the dark background colour, as the light widget was given the light one.
    dark.setColor(QPalette::Window, QColor(0x06, 0x0d, 0x1f));
    darkWidget.setPalette(dark);
    // Both calls run under the same application state and yet give different halves, so the choice
    // comes from the widget passed in and not from one scheme for the whole application.
    EXPECT_EQ(OlvexSemantic::accent.color(&lightWidget).name(), QStringLiteral("#1b4f82"));
    EXPECT_EQ(OlvexSemantic::accent.color(&darkWidget).name(), QStringLiteral("#3ea0ff"));
}

// One length: the constant as the code has it beside the figure the design gives. Keeping both in
// a row lets a single loop check radii, spacings and type sizes.
struct LengthRow {
    const char* name;
    double value;
    double expected;
};

TEST(OlvexTokensTest, LengthsMatchTheTable)
{
    // Exact comparison is sound for these doubles because whole numbers and halves such as 10.5
    // have exact binary forms. A length like 10.1 would still match an identical literal, but not
    // one reached by arithmetic.
    const LengthRow rows[] = {
        {"radius.chip", OlvexRadius::chip, 4},       {"radius.card", OlvexRadius::card, 12},
        {"radius.badge", OlvexRadius::badge, 6},     {"radius.tile", OlvexRadius::tile, 14},
        {"radius.row", OlvexRadius::row, 10},        {"radius.compact", OlvexRadius::compact, 9},
        {"radius.panel", OlvexRadius::panel, 12},    {"radius.large", OlvexRadius::large, 13},
        {"radius.item", OlvexRadius::item, 8},       {"space.card", OlvexSpace::card, 16},
        {"space.column", OlvexSpace::column, 26},    {"space.control", OlvexSpace::control, 14},
        {"space.gutter", OlvexSpace::gutter, 26},    {"space.header", OlvexSpace::header, 22},
        {"space.item", OlvexSpace::item, 10},        {"space.jumbo", OlvexSpace::jumbo, 32},
        {"space.lg", OlvexSpace::lg, 24},            {"space.md", OlvexSpace::md, 16},
        {"space.page", OlvexSpace::page, 16},        {"space.section", OlvexSpace::section, 36},
        {"space.sm", OlvexSpace::sm, 12},            {"space.stack", OlvexSpace::stack, 14},
        {"space.xl", OlvexSpace::xl, 32},            {"space.xs", OlvexSpace::xs, 8},
        {"space.xxs", OlvexSpace::xxs, 4},           {"type.bodySize", OlvexType::bodySize, 13},
        {"type.captionSize", OlvexType::captionSize, 11}, {"type.eyebrowSize", OlvexType::eyebrowSize, 10.5},
        {"type.footnoteSize", OlvexType::footnoteSize, 12}, {"type.headlineSize", OlvexType::headlineSize, 15},
        {"type.monoSize", OlvexType::monoSize, 10.5}, {"type.titleSize", OlvexType::titleSize, 20},
    };
    // The row's name is added to the failure message, as the two numbers alone wouldn't tell which
    // length is off.
    for (const LengthRow& row : rows)
        EXPECT_EQ(row.value, row.expected) << row.name;
}

// One font with the size and weight it should have. The font is held by value, so each row keeps
// its own copy.
struct FontRow {
    const char* name;
    QFont font;
    double sizePx;
    int weight;
};

TEST(OlvexTokensTest, TypeFontsHaveTheirSizesWeightsAndFaces)
{
    const FontRow rows[] = {
        {"body", OlvexType::body(), 13, QFont::Normal},       {"caption", OlvexType::caption(), 11, QFont::Normal},
        {"eyebrow", OlvexType::eyebrow(), 10.5, QFont::DemiBold}, {"footnote", OlvexType::footnote(), 12, QFont::Normal},
        {"headline", OlvexType::headline(), 15, QFont::DemiBold}, {"mono", OlvexType::mono(), 10.5, QFont::Normal},
        {"title", OlvexType::title(), 20, QFont::DemiBold},
    };
    for (const FontRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Sizes can be fractional, 10.5 for eyebrow and mono, and QFont::pixelSize() is an int.
        // The size is therefore read through fontSizePx and compared with a small tolerance.
        EXPECT_NEAR(fontSizePx(row.font), row.sizePx, 0.01);
        EXPECT_EQ(row.font.weight(), row.weight);
    }
    // The text face is the installed Inter, not a fallback.
    EXPECT_EQ(QFontInfo(OlvexType::body()).family(), QStringLiteral("Inter"));
}

TEST(OlvexTokensTest, MonoFontHasTabularDigits)
{
    const QFontMetricsF metrics(OlvexType::mono());
    // In a proportional face 1 is commonly narrower than 8. Equal advances mean a running time or
    // a count keeps its width as its digits change.
    EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char('1')), metrics.horizontalAdvance(QLatin1Char('8')));
    // The helper has to agree with what was just measured.
    EXPECT_TRUE(hasTabularDigits(OlvexType::mono()));
}

} // namespace
} // namespace olvex
