#include "editor/EditorFrameSource.h"

#include "editor/EditorWorkers.h"
#include "platform/media/FrameGrabber.h"

#include <atomic>
#include <mutex>

namespace varnel {
namespace {

const QSize kFrameBox(220, 220);

// Decodes with one FrameGrabber on the editor's workers. The grabber blocks while GStreamer
// works, so each call runs there and posts its answer back to the main thread; the shared
// state outlives a source destroyed mid-call, and the answer is dropped when the source is
// gone. Nobody waits for a call under way: closing the editor or quitting abandons it.
class GrabberSource final : public EditorFrameSource {
public:
    GrabberSource()
        : m_state(std::make_shared<State>())
    {
    }
    ~GrabberSource() override { m_state->abandoned = true; }

    void open(const QString& path, DurationDone done) override
    {
        run([path](State& state) -> std::optional<double> {
            if (!state.grabber.open(path))
                return std::nullopt;
            return state.grabber.durationSeconds();
        }, std::move(done));
    }

    void frameAt(double seconds, double tolerance, FrameDone done) override
    {
        run([seconds, tolerance](State& state) { return state.grabber.frameAt(seconds, kFrameBox, tolerance); },
            std::move(done));
    }

private:
    struct State {
        std::mutex busy; // one thread at a time uses the grabber
        media::FrameGrabber grabber;
        std::atomic<bool> abandoned = false;
    };

    template<typename Work, typename Done>
    void run(Work work, Done done)
    {
        editor_workers::start([state = m_state, work = std::move(work), done = std::move(done)] {
            if (state->abandoned)
                return;
            std::lock_guard lock(state->busy);
            auto answer = work(*state);
            editor_workers::postToMain([state, done, answer = std::move(answer)] {
                if (!state->abandoned) // set on this thread when the source goes
                    done(answer);
            });
        });
    }

    std::shared_ptr<State> m_state;
};

} // namespace

std::unique_ptr<EditorFrameSource> EditorFrameSource::grabber()
{
    return std::make_unique<GrabberSource>();
}

} // namespace varnel
