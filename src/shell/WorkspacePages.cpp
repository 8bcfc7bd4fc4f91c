/*
 * Maps segment ids to page builders and falls back to a placeholder page when no builder delivers
 * one.
 */
#include "shell/WorkspacePages.h"

#include "sharedui/OlvexBackdrop.h"
#include "sharedui/OlvexEmptyState.h"

#include <QVBoxLayout>

namespace varnel {

WorkspacePages& WorkspacePages::shared()
{
    static WorkspacePages pages;
    return pages;
}

void WorkspacePages::registerPage(const QString& segmentID, Builder builder)
{
    // A later registration for the same segment replaces the earlier one. The builder must be
    // callable, since build invokes it untested.
    m_builders.insert(segmentID, std::move(builder));
}

QWidget* WorkspacePages::build(const QString& segmentID, const QString& title, const QString& systemImage,
                               const WorkspacePageContext& context) const
{
    const auto found = m_builders.constFind(segmentID);
    if (found != m_builders.constEnd()) {
        // A builder may return null, which leads to the same placeholder as an unregistered
        // segment.
        if (QWidget* page = (*found)(context))
            return page;
    }
    // Created without a parent, so the caller has to take it over.
    auto* backdrop = new olvex::OlvexBackdrop;
    auto* layout = new QVBoxLayout(backdrop);
    layout->addWidget(new olvex::OlvexEmptyState(title, systemImage, QStringLiteral("This page isn't part of this build yet."), backdrop));
    return backdrop;
}

} // namespace varnel
