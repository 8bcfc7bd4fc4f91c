/*
 * Stacks a transport bar on a painted capsule above the video controls row and hands both the
 * objects they act on. It keeps no state beyond pointers to the two parts; after construction they
 * work on their own.
 */
#include "video/PopoutControlGroup.h"

#include "transport/VarnelTransport.h"
#include "video/VideoControls.h"

#include <QPainter>
#include <QVBoxLayout>

namespace varnel {
namespace {

// The transport's capsule: the same backdrop as the controls row.
class TransportCapsule final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VideoControls::backdropColor());
        const QRectF bounds = QRectF(rect());
        // A radius of half the height makes the ends semicircles: a capsule 46 high gets a radius
        // of 23.
        painter.drawRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    }
};

} // namespace

PopoutControlGroup::PopoutControlGroup(VideoControlsSession& session, NowPlayingHub& hub, PlayerModel& player,
                                       QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("popout-control-group"));
    // Leaves the gap between the two rows see-through, so the picture shows there.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* capsule = new TransportCapsule;
    capsule->setObjectName(QStringLiteral("transport-capsule"));
    auto* capsuleLayout = new QVBoxLayout(capsule);
    capsuleLayout->setContentsMargins(16, 8, 16, 8);
    // Its constructor creates all its child widgets, so the focus loop below reaches each of them.
    // Made without a parent; adding it to the capsule's layout gives it one.
    m_transport = new VarnelTransport(VarnelTransportSize::Overlay, hub, player);
    QPalette white = m_transport->palette();
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        white.setColor(role, Qt::white);
    m_transport->setPalette(white);
    m_transport->setMinimumWidth(460);
    // Keys belong to the window's picture monitor: a clicked slider must not keep the arrows.
    for (QWidget* part : m_transport->findChildren<QWidget*>())
        part->setFocusPolicy(Qt::NoFocus);
    capsuleLayout->addWidget(m_transport);
    // The alignment keeps the capsule at its preferred width instead of stretching it across the
    // column.
    column->addWidget(capsule, 0, Qt::AlignHCenter);

    m_controls = new VideoControls(session, VideoControlsContext::Popout);
    column->addWidget(m_controls, 0, Qt::AlignHCenter);
}

} // namespace varnel
