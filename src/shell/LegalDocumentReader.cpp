/*
 * Builds a read-only viewer, a segment bar above one text area, and puts together the text for
 * saving. A choice in the bar comes back as an id, which is matched to a document and passed to
 * setSelection(), where the stored choice, the bar and the text are brought into line. The save
 * functions read the documents themselves, whatever the reader shows.
 */
#include "shell/LegalDocumentReader.h"

#include "platform/AtomicFile.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexSegmentBar.h"
#include "sharedui/OlvexTheme.h"

#include <QFrame>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace varnel {

using LegalDocuments::Document;

// The title is also the segment's id, so no two documents may share one.
QString LegalDocumentReader::title(Document document)
{
    switch (document) {
    case Document::Licence:
        return QStringLiteral("Licence");
    case Document::Schedule:
        return QStringLiteral("Product Schedule");
    case Document::Privacy:
        return QStringLiteral("Privacy");
    case Document::Notices:
        return QStringLiteral("Notices");
    }
    return {};
}

LegalDocumentReader::LegalDocumentReader(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* barRow = new QVBoxLayout;
    barRow->setContentsMargins(12, 12, 12, 12);
    m_bar = new olvex::OlvexSegmentBar(this);
    QList<olvex::OlvexSegment> segments;
    for (Document document : LegalDocuments::kAll)
        segments.append(olvex::OlvexSegment{title(document), title(document)});
    m_bar->setSegments(segments);
    barRow->addWidget(m_bar, 0, Qt::AlignHCenter);
    layout->addLayout(barRow);

    auto* line = new QFrame(this);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette linePalette = line->palette();
    QColor lineColor = olvex::OlvexTheme::border(this);
    lineColor.setAlphaF(0.35f);
    linePalette.setColor(QPalette::Window, lineColor);
    line->setPalette(linePalette);
    layout->addWidget(line);

    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    // Must follow setReadOnly(), which resets these flags and would leave out selection by
    // keyboard.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setFont(olvex::olvexFont(12));
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; padding: 12px; }"));
    m_text->document()->setDocumentMargin(6);
    layout->addWidget(m_text, 1);

    connect(m_bar, &olvex::OlvexSegmentBar::selectionWritten, this, [this](const QString& id) {
        for (Document document : LegalDocuments::kAll) {
            if (title(document) == id)
                setSelection(document);
        }
    });
    // Needs m_bar and m_text in place; the member's default alone would leave the text area empty.
    setSelection(Document::Licence);
}

void LegalDocumentReader::setSelection(Document document)
{
    m_selection = document;
    m_bar->setSelection(title(document));
    // Plain text keeps markup characters literal. Choosing the same document again still reloads
    // it, losing the scroll position.
    m_text->setPlainText(LegalDocuments::text(document));
}

QString legalDocumentsSaveText()
{
    const QString separator = QStringLiteral("\n\n==========\n\n");
    // The schedule is not added here because the licence text already contains it. After a text
    // that ends in a line break, the separator gives two empty lines, the rule and one more empty
    // line.
    return LegalDocuments::text(Document::Licence) + separator + LegalDocuments::text(Document::Privacy) + separator
           + LegalDocuments::text(Document::Notices);
}

QString legalDocumentsSaveName()
{
    return QStringLiteral("Olvex Varnel Media Player — Terms ") + QString::fromLatin1(LegalDocuments::kEulaVersion)
           + QStringLiteral(".txt");
}

bool saveLegalDocuments(const QString& path, QString* error)
{
    return AtomicFile::write(path, legalDocumentsSaveText().toUtf8(), error);
}

} // namespace varnel
