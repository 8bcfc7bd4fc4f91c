#pragma once

#include <QSlider>
#include <QWidget>

#include <vector>

class QLabel;

namespace varnel {

class NowPlayingHub;

// The seek slider in milliseconds: a click on the groove jumps the thumb to that point (and
// starts a drag there). Main thread.
class SeekSlider : public QSlider {
    Q_OBJECT
public:
    explicit SeekSlider(QWidget* parent = nullptr);
};

// The transport's seek bar: bookmark markers above, the slider, then elapsed and total time.
// While the thumb is held the bar shows the scrub value and seeks nothing; the release seeks
// the source that is active then, once, to where the thumb was let go. Otherwise it follows
// the active source's position. Reads the hub afresh at every refresh(). Main thread.
class VarnelSeekBar : public QWidget {
    Q_OBJECT
public:
    VarnelSeekBar(NowPlayingHub& hub, QWidget* parent = nullptr);

    // Positions in seconds marked above the slider (bookmarks); may be empty.
    void setMarkers(std::vector<double> markers);
    const std::vector<double>& markers() const { return m_markers; }
    // Rereads position, duration and seekability from the active source.
    void refresh();

    QSlider* slider() const { return m_slider; }
    bool isScrubbing() const { return m_isScrubbing; }
    double scrubValue() const { return m_scrubValue; }
    QString elapsedText() const;
    QString totalText() const;
    // The marker row shows (markers given and a duration above 0).
    bool showsMarkers() const;

    // Slider units: milliseconds; a value that is not finite counts as 0.
    static int toSliderUnits(double seconds);

private:
    class MarkerRow;

    void beginScrub();
    void endScrub();
    void scrubMoved(int value);

    NowPlayingHub& m_hub;
    std::vector<double> m_markers;
    double m_scrubValue = 0;
    bool m_isScrubbing = false;

    MarkerRow* m_markerRow;
    SeekSlider* m_slider;
    QLabel* m_elapsed;
    QLabel* m_total;
};

} // namespace varnel
