/*
 * Shows the session's PDF by reading the session afresh on every changed() and switching a stack
 * between a label and the PDF view. Closing the window clears the session, whose signal leads back
 * to refresh(), which unloads the PDF.
 */
#include "secure/DocumentViewerWindow.h"

#include "secure/DocumentSession.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QStackedLayout>

namespace varnel {

DocumentViewerWindow::DocumentViewerWindow(DocumentSession& session, QWidget* parent)
    : OlvexBackdrop(parent)
    , m_session(session)
{
    setMinimumSize(520, 620);
    m_document = new QPdfDocument(this);
    m_view = new QPdfView(this);
    m_view->setDocument(m_document);
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_empty = new QLabel(QStringLiteral("Open a PDF from the secure Folders view"), this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_stack = new QStackedLayout(this);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_view);

    connect(&m_session, &DocumentSession::changed, this, &DocumentViewerWindow::refresh);
    // Hiding sends no close event, so closeEvent() doesn't run on this route.
    connect(&m_session, &DocumentSession::windowCloseRequested, this, &QWidget::hide);
    // The session may have been given a document before this window existed, and that signal isn't
    // repeated.
    refresh();
}

bool DocumentViewerWindow::isShowingDocument() const
{
    // Tells that a path is set, not that its pages loaded: refresh() selects the view even after a
    // failed load.
    return m_stack->currentWidget() == m_view;
}

int DocumentViewerWindow::pageCount() const
{
    return m_document->pageCount();
}

void DocumentViewerWindow::refresh()
{
    const QString& title = m_session.title();
    setWindowTitle(title.isEmpty() ? QString::fromUtf8(DocumentSession::kWindowTitle) : title);
    const std::optional<QString>& path = m_session.path();
    if (!path) {
        // Unloads the PDF as well as hiding it, so the document isn't kept in memory behind the
        // label.
        m_document->close();
        m_shownPath.reset();
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    // The same file stays as it is; an unreadable one shows an empty view and is tried again
    // at the next change.
    if (m_shownPath != path || m_document->status() != QPdfDocument::Status::Ready) {
        m_document->load(*path);
        m_shownPath = path;
    }
    m_stack->setCurrentWidget(m_view);
}

void DocumentViewerWindow::closeEvent(QCloseEvent* event)
{
    OlvexBackdrop::closeEvent(event);
    // Emits changed() if anything was shown, which runs refresh() and brings back the empty label
    // before the window is next opened.
    m_session.clear();
}

} // namespace varnel
