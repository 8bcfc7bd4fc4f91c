#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace varnel {

// One choice chip: a painted text on a rounded fill, accent when selected. It is checked
// exactly while selected (so accessibility reports the selected state); a click never toggles
// it, the row marks the chip that matches the bound value. Drawn at 40 % while disabled.
class EditorChip : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double kRadius = 6;
    static constexpr int kPaddingX = 8;
    static constexpr int kPaddingY = 4;
    static constexpr double kFontSize = 12;
    static constexpr double kDisabledOpacity = 0.4;

    explicit EditorChip(const QString& title, QWidget* parent = nullptr);
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    QFont labelFont() const;
};

// A row of choice chips bound to one value: the chip whose option equals the value is selected,
// and a click writes that chip's option (also when it is already selected). The row keeps no
// value of its own; refresh() reads the binding again after the value changed elsewhere.
class EditorChips : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 4;

    template <typename T>
    struct Binding {
        std::function<T()> get;
        std::function<void(const T&)> set;
    };

    template <typename T>
    static EditorChips* make(const QList<T>& options, Binding<T> selection, std::function<bool(const T&)> enabled,
                             std::function<QString(const T&)> title, QWidget* parent = nullptr)
    {
        QStringList titles;
        QList<bool> enabling;
        for (const T& option : options) {
            titles << title(option);
            enabling << enabled(option);
        }
        auto selected = [options, get = selection.get]() -> std::optional<qsizetype> {
            const qsizetype at = options.indexOf(get());
            return at < 0 ? std::nullopt : std::optional(at);
        };
        auto pick = [options, set = selection.set](qsizetype at) { set(options.at(at)); };
        return new EditorChips(titles, enabling, std::move(selected), std::move(pick), parent);
    }

    // Every option may be chosen: the rule of every chip row of the options panel.
    template <typename T>
    static bool always(const T&)
    {
        return true;
    }

    void refresh();
    const QList<EditorChip*>& chips() const { return m_chips; }
    std::optional<qsizetype> selectedIndex() const;

private:
    EditorChips(const QStringList& titles, const QList<bool>& enabled, std::function<std::optional<qsizetype>()> selected,
                std::function<void(qsizetype)> pick, QWidget* parent);

    std::function<std::optional<qsizetype>()> m_selected;
    std::function<void(qsizetype)> m_pick;
    QList<EditorChip*> m_chips;
};

} // namespace varnel
