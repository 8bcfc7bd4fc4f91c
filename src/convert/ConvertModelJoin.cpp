/*
 * Turns a list of media parts into one conversion job that joins them. Control passes through
 * callbacks: join probes the parts' audio languages and either parks a question, which
 * confirmLanguageChoice answers, or goes straight to enqueueJoin. That picks a free output path,
 * has a worker write the list of parts, and calls planJoin, which probes streams and durations
 * before adding the job and starting the queue. Probes run one at a time over a shared record, and
 * their callbacks check that the model still exists before touching it.
 */
#include "convert/ConvertModel.h"

#include "convert/ConvertModelOnDisk.h"
#include "convert/JoinPlan.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <limits>

namespace varnel {

namespace {

// What the planning of one join has gathered so far, part by part.
struct JoinProbe {
    QStringList parts;
    // Index of the next part to probe, raised before that probe starts; once it equals the number
    // of parts, the walk is over.
    qsizetype next = 0;
    // Holds only the probes that answered, so it is shorter than `parts` when one failed.
    QList<MediaStreams> streams;
    // Seconds; a part of unknown length adds 0.
    double total = 0;
};

// What the language probe of one join has gathered so far.
struct LanguageProbe {
    QStringList parts;
    qsizetype next = 0;
    // Starts at the largest int so that the first answer always replaces it.
    int smallest = std::numeric_limits<int>::max();
    // Codes of the part with the fewest audio streams, or of the next part that has some when that
    // one names none.
    QStringList languages;
};

// One unfit part is enough to rule out the list, and with it the copy join, for the whole set.
bool allFitConcatList(const QStringList& parts)
{
    return std::all_of(parts.begin(), parts.end(), JoinPlan::fitsConcatList);
}

// A join's list of parts, written in its folder.
struct WrittenList {
    QString path; // empty when it couldn't be written
    QString error;
    bool isPrivate = false; // in a private work folder (the vault's or Secure Mode's)
};

// Writes the list for `parts` under a new name in the join folder, or in a private one for
// private parts, so the list never names them in the clear. On a worker: deciding may resolve
// the parts, and the folder may lie on the vault's disk.
WrittenList writeJoinList(const QStringList& parts, const VaultWorkFolder::SecurePlaces& places,
                          const ConvertModel::Services& services)
{
    WrittenList list;
    // Three answers: nullopt means no part needs privacy and the plain folder will do; a path is
    // the private folder; an empty path means privacy is needed but the folder couldn't be made.
    // The last must end in failure, not fall back to the plain folder.
    const std::optional<QString> privateFolder =
        services.privateJoinFolder ? services.privateJoinFolder(parts, places, &list.error) : std::nullopt;
    const QString folder = privateFolder ? *privateFolder : services.joinFolder ? services.joinFolder(&list.error) : QString();
    if (folder.isEmpty())
        return list;
    const QString path = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".txt");
    // The order matters: the folder is closed to other users before the list is written into it,
    // and the first failure stops the rest.
    const bool written = QDir().mkpath(folder)
        && QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        && AtomicFile::write(path, JoinPlan::concatListText(parts).toUtf8(), &list.error)
        && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    if (!written) {
        // Only the write fills in `error`; a failed mkpath or setPermissions leaves it empty.
        if (list.error.isEmpty())
            list.error = QStringLiteral("Couldn't prepare the folder for the list of parts.");
        return list;
    }
    // Set on success only, since callers take an empty path as the failure.
    list.path = path;
    list.isPrivate = privateFolder.has_value();
    return list;
}

} // namespace

// Snapshot of the Secure Mode state that a worker can be handed. When the mode is off, or its
// service isn't set, only `active` is filled in.
VaultWorkFolder::SecurePlaces ConvertModel::securePlaces() const
{
    VaultWorkFolder::SecurePlaces places;
    places.active = m_services.secureActive && m_services.secureActive();
    if (!places.active)
        return places;
    places.vault = m_services.vaultPath ? m_services.vaultPath() : std::nullopt;
    places.privateFolders = m_services.secureRoots ? m_services.secureRoots() : QStringList();
    // The vault may be listed among the roots too; it is kept in `vault` alone, so the two fields
    // don't overlap.
    if (places.vault)
        places.privateFolders.removeAll(*places.vault);
    return places;
}

// `position` counts from 0 and the shown number from 1, so an untagged stream at position 0 reads
// "Track 1". A code outside the table is shown in capitals: "nld" gives "NLD".
QString ConvertModel::languageName(const QString& code, int position)
{
    if (code.isEmpty() || code == QLatin1String("und"))
        return QStringLiteral("Track %1").arg(position + 1);
    static const QHash<QString, QString> names{
        {"hin", "Hindi"},   {"eng", "English"},  {"spa", "Spanish"}, {"fra", "French"},    {"deu", "German"},
        {"tam", "Tamil"},   {"tel", "Telugu"},   {"kan", "Kannada"}, {"mal", "Malayalam"}, {"mar", "Marathi"},
        {"ben", "Bengali"}, {"urd", "Urdu"},     {"jpn", "Japanese"}, {"kor", "Korean"},   {"zho", "Chinese"},
    };
    return names.value(code, code.toUpper());
}

void ConvertModel::join(const QStringList& parts, bool isVideo)
{
    if (parts.size() < 2)
        return;
    auto probe = std::make_shared<LanguageProbe>();
    probe->parts = parts;
    QPointer<ConvertModel> self(this);
    auto step = std::make_shared<std::function<void()>>();
    const auto finish = [self, probe, isVideo, probing = beginProbing()] {
        if (!self)
            return;
        // A choice makes sense only among tracks that every part has. With 3, 2 and 4 audio
        // streams the smallest count is 2, so positions 0 and 1 are offered, both selected at
        // first.
        if (isVideo && probe->smallest >= 2) {
            LanguageChoice choice;
            choice.files = probe->parts;
            choice.joinIsVideo = true;
            for (int i = 0; i < probe->smallest; ++i) {
                const QString code = i < probe->languages.size() ? probe->languages.at(i) : QStringLiteral("und");
                choice.tracks.append({i, languageName(code, i)});
                choice.selected.insert(i);
            }
            self->setPendingLanguageChoice(std::move(choice));
            probing->end();
            return;
        }
        // enqueueJoin begins its own probing before it returns, so ending this one afterwards
        // leaves no gap between the two.
        self->enqueueJoin(probe->parts, isVideo, std::nullopt);
        probing->end();
    };
    // Each step is kept alive by the probe callback that runs it next, not by itself.
    *step = [self, probe, weakStep = std::weak_ptr(step), finish] {
        if (!self || probe->next >= probe->parts.size())
            return finish();
        const QString part = probe->parts.at(probe->next++);
        // The lock succeeds because whoever runs this step holds a strong pointer to it. Capturing
        // `step` itself strongly would make the function own itself and never be freed.
        self->m_services.probeStreams(part, [probe, step = weakStep.lock(), finish](std::optional<MediaStreams> streams) {
            if (!streams) {
                probe->smallest = 1; // no choice: the join keeps every stream
                return finish();
            }
            // Strictly smaller, so on a tie the earlier part's languages stay.
            if (streams->audioStreamCount < probe->smallest) {
                probe->smallest = streams->audioStreamCount;
                probe->languages = streams->audioLanguages;
            }
            if (probe->languages.isEmpty())
                probe->languages = streams->audioLanguages;
            (*step)();
        });
    };
    (*step)();
}

// `kept` holds the audio positions to keep, or nullopt when no choice was made.
void ConvertModel::enqueueJoin(const QStringList& parts, bool isVideo, const std::optional<QList<int>>& kept)
{
    if (parts.size() < 2)
        return;
    uniqueOutputURL(JoinPlan::outputURL(parts.first(), isVideo), [this, parts, isVideo, kept, probing = beginProbing()](const QString& output) {
        // An empty list path tells planJoin that a copy join is impossible, so it re-encodes.
        if (!allFitConcatList(parts))
            return planJoin(parts, isVideo, kept, output, QString());
        // The places are read here, before the worker starts; the worker gets copies and never
        // touches the model.
        onDisk<WrittenList>([parts, places = securePlaces(), services = m_services] { return writeJoinList(parts, places, services); },
                            [this, parts, isVideo, kept, output, probing](const WrittenList& list) {
                                // Without a list the join is shown as a failed job carrying the
                                // error, so it doesn't vanish silently.
                                if (list.path.isEmpty()) {
                                    Job failed;
                                    failed.source = parts.first();
                                    failed.output = output;
                                    failed.label = QStringLiteral("Join");
                                    failed.state = Job::State::failed(list.error);
                                    appendJob(std::move(failed));
                                    return;
                                }
                                if (list.isPrivate)
                                    m_privateJoinLists.insert(list.path);
                                planJoin(parts, isVideo, kept, output, list.path);
                            });
    });
}

// Takes over the list file at `listPath`: it goes to the copy job, or is removed when that job
// won't be made.
void ConvertModel::planJoin(const QStringList& parts, bool isVideo, const std::optional<QList<int>>& kept,
                            const QString& output, const QString& listPath)
{
    auto probe = std::make_shared<JoinProbe>();
    probe->parts = parts;
    QPointer<ConvertModel> self(this);
    auto step = std::make_shared<std::function<void()>>();
    const auto finish = [self, probe, isVideo, kept, output, listPath, probing = beginProbing()] {
        // With the model gone no job will use the list, so it is removed here.
        if (!self) {
            if (!listPath.isEmpty())
                removeOffMainThread(listPath);
            return;
        }
        // A failed probe leaves `streams` shorter than `parts`, which counts as a mismatch: what
        // couldn't be read can't be shown to match.
        const bool matched = probe->streams.size() == probe->parts.size() && JoinPlan::streamsMatch(probe->streams);
        VideoStreamAction video = VideoStreamAction::copy();
        AudioStreamAction audio = AudioStreamAction::Copy;
        int defaultCount = 1;
        if (!probe->streams.isEmpty()) {
            std::tie(audio, video) = probe->streams.first().audioAction();
            if (isVideo) {
                // The lowest audio count among the probed parts: 3, 1 and 2 streams give 1, a
                // number each of them can supply.
                defaultCount = std::min_element(probe->streams.begin(), probe->streams.end(),
                                                [](const MediaStreams& a, const MediaStreams& b) {
                                                    return a.audioStreamCount < b.audioStreamCount;
                                                })
                                   ->audioStreamCount;
            }
        }
        // Built in either case: it is the fallback of a copy join and the main command otherwise.
        const QStringList reencode = JoinPlan::reencodeArguments(probe->parts, isVideo, output, defaultCount, kept);
        const QString count = QString::number(probe->parts.size());
        Job job;
        job.source = probe->parts.first();
        job.output = output;
        if (matched && !listPath.isEmpty()) {
            job.label = QStringLiteral("Join ") + count + QStringLiteral(" files");
            job.arguments = JoinPlan::copyArguments(listPath, output, video, audio, kept);
            job.fallbackArguments = reencode;
        } else {
            if (!listPath.isEmpty())
                removeOffMainThread(listPath); // the copy join won't run
            job.label = matched ? QStringLiteral("Join ") + count + QStringLiteral(" files")
                                : QStringLiteral("Join ") + count + QStringLiteral(" files (parts differ — re-encoding)");
            job.arguments = reencode;
        }
        job.sourceDuration = probe->total;
        job.expectedDuration = probe->total;
        job.parts = probe->parts;
        self->appendJob(std::move(job));
        self->startQueue();
        probing->end();
    };
    // Each step is kept alive by the probe callback that runs it next, not by itself.
    *step = [self, probe, weakStep = std::weak_ptr(step), finish] {
        if (!self || probe->next >= probe->parts.size())
            return finish();
        const QString part = probe->parts.at(probe->next++);
        self->m_services.probeStreams(part, [self, probe, part, step = weakStep.lock(), finish](
                                                std::optional<MediaStreams> streams) {
            if (!self)
                return finish();
            if (streams)
                probe->streams.append(*streams);
            // The duration is asked for only after the streams are in, and the next step runs only
            // after both, so `streams` keeps the order of the parts.
            self->m_services.probeDuration(part, [probe, step](std::optional<double> seconds) {
                // Unknown and negative lengths count as 0: 60 s, unknown and 30 s add up to 90.
                probe->total += std::max(0.0, seconds.value_or(0));
                (*step)();
            });
        });
    };
    (*step)();
}

void ConvertModel::confirmLanguageChoice()
{
    if (!m_pendingLanguageChoice)
        return;
    // The question is taken out before the signal goes out, so listeners already see none pending,
    // and a second confirm returns above.
    const LanguageChoice choice = *std::exchange(m_pendingLanguageChoice, std::nullopt);
    emit pendingLanguageChoiceChanged();
    QList<int> positions;
    for (const auto& [position, name] : choice.tracks) {
        if (choice.selected.contains(position))
            positions.append(position);
    }
    std::sort(positions.begin(), positions.end());
    // Nothing selected is passed on as no choice at all, not as an empty list of tracks.
    const std::optional<QList<int>> kept = positions.isEmpty() ? std::nullopt : std::optional(positions);
    if (choice.editOptions)
        enqueueEdit(choice.files, *choice.editOptions, kept);
    else
        enqueueJoin(choice.files, choice.joinIsVideo.value_or(true), kept);
}

} // namespace varnel
