/*
 * Builds the callbacks that let editor tests run an EditorModel and an EditorPreview on made-up
 * answers. A test fills the tables with set() and passes on services(); the callbacks read those
 * tables when they are called, so later changes count too. With `holdFacts` on, fact requests
 * queue up until releaseFacts() answers them, which lets a test act while facts are still pending.
 */
#pragma once

#include "editor/EditorModel.h"
#include "editor/EditorPreview.h"
#include "platform/media/TestPlayer.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace varnel::test {

// Model services answering from tables at once, unless `holdFacts` keeps the facts back until
// releaseFacts(). Key frames and probes give nothing; folders list nothing.
struct EditorFacts {
    QHash<QString, std::pair<double, PictureSize>> facts;
    QHash<QString, std::int64_t> sizes;
    bool holdFacts = false;
    // Holds the path and not the answer: the table is read on release, so a set() made in between
    // still counts.
    QList<std::pair<QString, EditorModel::Services::FactsDone>> heldFacts;

    void set(const QString& path, double duration, PictureSize size = {}, std::int64_t bytes = 0)
    {
        facts.insert(path, {duration, size});
        sizes.insert(path, bytes);
    }

    void releaseFacts()
    {
        // Emptied before the callbacks run: one that asks again while `holdFacts` is on joins a
        // new list, not the one being walked, and waits for the next release.
        const auto held = std::exchange(heldFacts, {});
        for (const auto& [path, done] : held) {
            const auto fact = facts.value(path);
            done(fact.first, fact.second);
        }
    }

    // The callbacks keep `this`, so this object must stay alive and in place for as long as they
    // can be called.
    EditorModel::Services services()
    {
        EditorModel::Services s;
        s.fileSize = [this](const QString& path, auto done) { done(sizes.value(path)); };
        s.mediaFacts = [this](const QString& path, EditorModel::Services::FactsDone done) {
            if (holdFacts) {
                heldFacts.append({path, std::move(done)});
                return;
            }
            // A path that was not set answers with duration 0 and a default PictureSize.
            const auto fact = facts.value(path);
            done(fact.first, fact.second);
        };
        s.tagDuration = [](const QString&, EditorModel::Services::DurationDone done) { done(std::nullopt); };
        s.probeSource = [](const QString&, EditorModel::Services::SourceDone done) { done(std::nullopt); };
        s.readKeyframes = [](const QString&, EditorModel::Services::KeyframesDone done) { done({}); };
        s.listFolders = [](const QStringList&, EditorModel::Services::FilesDone done) { done({}); };
        s.findFolders = [](const QStringList&, EditorModel::Services::FilesDone done) { done({}); };
        return s;
    }
};

// Preview services over a TestPlayer, kept in `*player` when given; no copy is cached and
// preparing never finishes.
inline EditorPreview::Services testPreviewServices(media::TestPlayer** player = nullptr)
{
    EditorPreview::Services s;
    s.makePlayer = [player] {
        auto made = std::make_unique<media::TestPlayer>();
        // The caller of makePlayer owns the player; `*player` is a bare pointer that dangles once
        // the owner drops it, and a second makePlayer call overwrites it.
        if (player)
            *player = made.get();
        return made;
    };
    s.cachedPrepared = [](const Track&, VideoPreparer::LookupDone done) { done(std::nullopt); };
    s.prepare = [](const VideoPreparer::Request&, VideoPreparer::Completion) {};
    return s;
}

} // namespace varnel::test
