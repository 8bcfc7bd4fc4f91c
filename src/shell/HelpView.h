#pragma once

#include "sharedui/OlvexBackdrop.h"

#include <QList>
#include <QString>

class QScrollArea;

namespace varnel {

struct HelpSection {
    QString headline;
    QString text;
};

// The help page's twelve sections in reading order, from "Getting around" to "Vault recovery".
const QList<HelpSection>& helpSections();

// The content of the "help" window: one page, 480 by 520, that scrolls vertically: the title
// "Olvex Varnel Media Player Help" and each section's headline (in the accent colour) over its
// text. Opens scrolled to the top, also when opened again after a close; no controls, no
// state. Main thread only.
class HelpView : public olvex::OlvexBackdrop {
public:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 520;

    explicit HelpView(QWidget* parent = nullptr);

    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QScrollArea* m_scroll;
};

} // namespace varnel
