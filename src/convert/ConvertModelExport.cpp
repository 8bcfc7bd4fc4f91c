/*
 * Turns edit, rotate, crop, split and join requests into ffmpeg jobs, after probing the sources
 * for the facts the arguments depend on. Requests over several files run through inOrder: one file
 * is probed, named and appended, and the append's callback starts the next, so jobs are listed in
 * the order of the files. A source that can't be read usually becomes a failed job in the list
 * instead of stopping the request. The callbacks can outlive the model, so they hold it through a
 * QPointer and give up once it is gone. Each request holds a probing share until its jobs are
 * appended, then starts the queue.
 */
#include "convert/ConvertModel.h"

#include "convert/BesideSource.h"
#include "convert/EditPlan.h"
#include "convert/SplitPlan.h"
#include "library/AudioDecodeTier.h"
#include "platform/NumberText.h"

#include <QFileInfo>
#include <QPointer>

#include <cmath>
#include <memory>

namespace varnel {

namespace {

// Texts for failed jobs: the first for edits and crops, which need the picture's size, the second
// for rotations and the third for joins, where one unreadable clip fails the whole job.
const QString kPictureSizeUnreadable = QStringLiteral("Couldn't read this file's picture size — is ffprobe installed?");
const QString kFileUnreadable = QStringLiteral("Couldn't read this file — is ffprobe installed?");
const QString kClipUnreadable = QStringLiteral("Couldn't read every clip — is ffprobe installed?");

// Calls `step` for each index in order; a step calls its `next` when it is done, and `finish`
// follows the last. A step that never calls `next` (the model went away) ends the chain; the
// chain is held only by the `next` a step still holds.
void inOrder(qsizetype count, std::function<void(qsizetype, std::function<void()>)> step, std::function<void()> finish)
{
    // The index is shared by all passes. With a count of 2, the first pass runs step 0, its next
    // runs step 1, and the next after that finds the index at 2 and calls finish. A count of 0
    // goes straight to finish. A step must call its next only once, or an index would be started
    // before the one ahead of it is done.
    auto index = std::make_shared<qsizetype>(0);
    auto advance = std::make_shared<std::function<void()>>();
    *advance = [index, count, step = std::move(step), finish = std::move(finish), weak = std::weak_ptr(advance)] {
        if (*index >= count) {
            finish();
            return;
        }
        const qsizetype current = (*index)++;
        // The function holds itself only weakly, since a strong capture would be a cycle that is
        // never freed. The lock succeeds here because whoever is calling, the first call below or
        // an earlier next, still holds a strong reference.
        step(current, [strong = weak.lock()] { (*strong)(); });
    };
    (*advance)();
}

} // namespace

// Joins the container, codec and resolution, then adds a part only for settings that differ from
// the plain case: a frame other than Auto, music, or muted clips, which show as "2 muted" for two
// of them.
QString ConvertModel::editLabel(const VideoEditOptions& options)
{
    QStringList parts{rawValue(options.container).toUpper() + QStringLiteral(" · ") + label(options.codec),
                      label(options.resolution)};
    if (options.frame != EditFrame::Auto)
        parts.append(label(options.frame) + QStringLiteral(" · ") + label(options.frameMode));
    if (options.soundtrack.hasMusic())
        parts.append(QStringLiteral("music ") + Soundtrack::label(options.soundtrack.mode).toLower());
    if (!options.soundtrack.mutedClips.empty())
        parts.append(QString::number(options.soundtrack.mutedClips.size()) + QStringLiteral(" muted"));
    return parts.join(QStringLiteral(" · "));
}

// Replaces the first "-map 0:a?" pair, which takes every audio stream, with one map for each
// position, counted from 0 among the audio streams. With positions {0, 2}, "-map 0:v:0 -map 0:a?
// -c:a" becomes "-map 0:v:0 -map 0:a:0 -map 0:a:2 -c:a". Arguments without that pair come back
// unchanged, while empty positions would remove the audio maps altogether.
QStringList ConvertModel::selectAudioStreams(const QList<int>& positions, const QStringList& arguments)
{
    for (qsizetype k = 1; k < arguments.size(); ++k) {
        if (arguments.at(k - 1) == QLatin1String("-map") && arguments.at(k) == QLatin1String("0:a?")) {
            QStringList selected = arguments.mid(0, k - 1);
            for (int position : positions)
                selected << QStringLiteral("-map") << QStringLiteral("0:a:%1").arg(position);
            return selected + arguments.mid(k + 1);
        }
    }
    return arguments;
}

// Lists a job that is already in the failed state and has no arguments. It goes through appendJob
// like any other, so it keeps its place among the request's jobs and gives up the reservation on
// its output name; the callback runs once it is listed.
void ConvertModel::appendFailed(const QString& source, const QString& output, const QString& text,
                                std::function<void()> appended)
{
    Job job;
    job.source = source;
    job.output = output;
    job.label = QStringLiteral("Edit");
    job.state = Job::State::failed(text);
    appendJob(std::move(job), [appended = std::move(appended)](const Job&) {
        if (appended)
            appended();
    });
}

void ConvertModel::probeSource(const QString& path, Services::SourceDone done)
{
    m_services.probeSource(path, std::move(done));
}

// Reads the files one at a time and gives either all sources, in the order of the paths, or
// nullopt at the first that can't be read. An empty list gives an empty result, and if the model
// goes away done is not called.
void ConvertModel::probeSources(const QStringList& paths, std::function<void(std::optional<QList<EditSource>>)> done)
{
    auto sources = std::make_shared<QList<EditSource>>();
    auto failed = std::make_shared<bool>(false);
    QPointer<ConvertModel> self(this);
    inOrder(
        paths.size(),
        [self, paths, sources, failed, done](qsizetype i, std::function<void()> next) {
            if (!self)
                return;
            self->probeSource(paths.at(i), [sources, failed, done, next](std::optional<EditSource> source) {
                if (!source) {
                    *failed = true; // the files after it are not read
                    // Leaving next uncalled ends the chain here, so done runs once only.
                    done(std::nullopt);
                    return;
                }
                sources->append(*source);
                next();
            });
        },
        [sources, failed, done] {
            if (!*failed)
                done(*sources);
        });
}

// Asks which audio tracks to keep only when a file has at least two and no music is being added.
// The first such file supplies the list of languages for the whole request.
void ConvertModel::exportEdit(const QStringList& files, const VideoEditOptions& options)
{
    if (options.soundtrack.hasMusic() || files.isEmpty()) {
        enqueueEdit(files, options, std::nullopt);
        return;
    }
    auto languages = std::make_shared<QStringList>();
    auto found = std::make_shared<bool>(false);
    QPointer<ConvertModel> self(this);
    const auto finish = [self, files, options, languages, probing = beginProbing()] {
        if (!self)
            return;
        // An empty list means that no file with several tracks was found. The edit is enqueued
        // before this share ends, so its own probing share already exists and the two overlap.
        if (languages->size() < 2) {
            self->enqueueEdit(files, options, std::nullopt);
            probing->end();
            return;
        }
        LanguageChoice choice;
        choice.files = files;
        choice.editOptions = options;
        // A track is identified by its index in the language list, and all of them start out
        // selected.
        for (int i = 0; i < languages->size(); ++i) {
            choice.tracks.append({i, languageName(languages->at(i), i)});
            choice.selected.insert(i);
        }
        self->setPendingLanguageChoice(std::move(choice));
        probing->end();
    };
    inOrder(
        files.size(),
        [self, files, languages, found, finish](qsizetype i, std::function<void()> next) {
            // Once a file has answered the question the rest are passed over without a probe. They
            // still call next, because finish has to run: if the second of three files has two
            // tracks, the third is not read.
            if (!self || *found)
                return next();
            self->m_services.probeStreams(files.at(i), [languages, found, next](std::optional<MediaStreams> streams) {
                // A failed probe counts as a file without a choice of tracks; enqueueEdit reports
                // an unreadable file later.
                if (streams && streams->audioStreamCount >= 2) {
                    *languages = streams->audioLanguages;
                    *found = true;
                }
                next();
            });
        },
        finish);
}

// Appends one job per file. Without positions, the audio mapping stays as EditPlan built it; with
// them, it is narrowed to the chosen streams. The name is requested before the probe, so a file
// that can't be read still fails under the output it would have had.
void ConvertModel::enqueueEdit(const QStringList& files, const VideoEditOptions& options,
                               const std::optional<QList<int>>& positions)
{
    QPointer<ConvertModel> self(this);
    inOrder(
        files.size(),
        [self, files, options, positions](qsizetype i, std::function<void()> next) {
            if (!self)
                return;
            const QString file = files.at(i);
            self->uniqueOutputURL(besideSource(file, QStringLiteral("converted"), rawValue(options.container)), [self, file, options, positions, next](const QString& output) {
            self->probeSource(file, [self, file, output, options, positions, next](std::optional<EditSource> source) {
                if (!self)
                    return;
                if (!source) {
                    self->appendFailed(file, output, kPictureSizeUnreadable, next);
                    return;
                }
                const auto append = [self, file, output, options, source, next](const QStringList& arguments) {
                    if (!self)
                        return;
                    Job job;
                    job.source = file;
                    job.output = output;
                    job.label = editLabel(options);
                    job.arguments = arguments;
                    job.sourceDuration = source->duration;
                    // The next file waits until this job is listed. The probe may answer after the
                    // append scope has closed, so it is this wait that keeps the jobs in file
                    // order.
                    self->appendJob(std::move(job), [next](const Job&) { next(); });
                };
                const QStringList arguments = EditPlan::singleClipArguments(*source, options, output);
                if (!positions || !source->hasAudio)
                    return append(arguments);
                // Each file keeps the chosen streams it has; one with none of them keeps its own.
                self->m_services.probeStreams(file, [positions, arguments, append](std::optional<MediaStreams> streams) {
                    // With positions {0, 2} and a file of two audio streams, only 0 is present and
                    // the job maps 0:a:0. A failed probe leaves this list empty, which keeps the
                    // arguments as they were.
                    QList<int> present;
                    for (int position : *positions) {
                        if (streams && position < streams->audioStreamCount)
                            present.append(position);
                    }
                    append(present.isEmpty() ? arguments : selectAudioStreams(present, arguments));
                });
            });
            });
        },
        [self, probing = beginProbing()] {
            // The probing share was taken when this lambda was built, before the first step, so it
            // covers the whole chain.
            if (self)
                self->startQueue();
            probing->end();
        });
}

// Appends a job that writes a turned copy of source.path, named after file. A .mov stays .mov, in
// either letter case, and anything else becomes .mp4. The callback runs when the job is listed,
// which lets a caller's chain go on.
void ConvertModel::enqueueTurn(const EditSource& source, const QString& file, EditRotation turn,
                               std::function<void()> appended)
{
    const bool mov = QFileInfo(file).suffix().toLower() == QLatin1String("mov");
    const EditContainer container = mov ? EditContainer::Mov : EditContainer::Mp4;
    uniqueOutputURL(besideSource(file, QStringLiteral("rotated"), rawValue(container)),
                    [this, source, file, turn, container, appended = std::move(appended)](const QString& output) {
        Job job;
        job.source = file;
        job.output = output;
        // The re-encode is built in either case, as it is the fallback when the lossless way is
        // tried first and the only way when there is none. Both lists carry the output as a whole
        // argument of its own, because prepareAppend finds it by equality if the job is placed
        // elsewhere.
        QStringList reencode{"-y", "-nostdin", "-i", source.path, "-map", "0:v:0", "-map", "0:a?", "-vf", EditRotations::filter(turn)};
        reencode << EditPlan::videoCodecArguments(EditCodec::H264,
                                                  EditRules::videoBitrate(EditQuality::Match, source.videoBitrate, EditCodec::H264),
                                                  container);
        reencode << "-c:a" << "aac" << "-b:a" << "192k" << "-sn" << "-movflags" << "+faststart" << job.output;
        // An unset service counts as an ffmpeg that doesn't take the option.
        const bool displayRotation = m_services.ffmpegTakesDisplayRotation && m_services.ffmpegTakesDisplayRotation();
        if (const auto lossless = EditPlan::losslessRotateArguments(source, turn, container, job.output, displayRotation)) {
            job.arguments = *lossless;
            job.fallbackArguments = reencode;
        } else {
            job.arguments = reencode;
        }
        job.label = EditRotations::labelWords(turn) + QStringLiteral(" · saved as a rotated copy");
        job.sourceDuration = source.duration;
        appendJob(std::move(job), [appended](const Job&) {
            if (appended)
                appended();
        });
    });
}

// Calls done after every file has a job listed, failed ones included, and the queue has been
// started. With no files, that happens at once.
void ConvertModel::rotate(const QStringList& files, EditRotation turn, std::function<void()> done)
{
    QPointer<ConvertModel> self(this);
    inOrder(
        files.size(),
        [self, files, turn](qsizetype i, std::function<void()> next) {
            if (!self)
                return;
            const QString file = files.at(i);
            self->probeSource(file, [self, file, turn, next](std::optional<EditSource> source) {
                if (!self)
                    return;
                if (source)
                    self->enqueueTurn(*source, file, turn, next);
                else
                    self->appendFailed(file, file, kFileUnreadable, next);
            });
        },
        [self, done, probing = beginProbing()] {
            if (self)
                self->startQueue();
            probing->end();
            if (done)
                done();
        });
}

// Crops each file to the shape, by cutting or by adding black bars, and appends a second job for
// the turn if one is given. The probe comes before the name here, so a file that can't be read
// fails without reserving one.
void ConvertModel::crop(const QStringList& files, CropShape shape, bool addSpace, std::optional<EditRotation> turn)
{
    QPointer<ConvertModel> self(this);
    inOrder(
        files.size(),
        [self, files, shape, addSpace, turn](qsizetype i, std::function<void()> next) {
            if (!self)
                return;
            const QString file = files.at(i);
            self->probeSource(file, [self, file, shape, addSpace, turn, next](std::optional<EditSource> source) {
                if (!self)
                    return;
                if (!source) {
                    self->appendFailed(file, file, kPictureSizeUnreadable, next);
                    return;
                }
                self->uniqueOutputURL(besideSource(file, cropFileTag(shape), QStringLiteral("mp4")),
                                      [self, file, shape, addSpace, turn, next, source](const QString& output) {
                const PictureSize size = source->size;
                const double aspect = cropAspect(shape, size.height > 0 ? size.width / size.height : 1.0);
                // Ratios less than 0.01 apart count as the same shape: 1.775 against a wanted 1.78
                // is left alone. The size checks come first, as they guard the division.
                const bool needed = size.width > 0 && size.height > 0 && shape != CropShape::Original &&
                                    std::abs(size.width / size.height - aspect) >= 0.01;
                if (!needed) {
                    if (turn) {
                        // No crop job will take this name, so it is given back; enqueueTurn asks
                        // for its own and turns the source directly.
                        self->releaseOutput(output);
                        self->enqueueTurn(*source, file, *turn, next);
                    } else {
                        self->appendFailed(file, output, QStringLiteral("Already ") + cropDetail(shape) +
                                                             QStringLiteral(" — nothing to crop."), next);
                    }
                    return;
                }
                QString filter;
                // The share of the picture's area that is kept. It stays 1 when space is added,
                // since the whole picture is still encoded.
                double areaFactor = 1;
                PictureSize cropped;
                if (addSpace) {
                    cropped = EditRules::padSize(size, aspect);
                    // The two offsets split the added width and height evenly, which centres the
                    // picture between the black bars.
                    filter = QStringLiteral("pad=") + EditPlan::widthHeight(cropped.width, cropped.height) +
                             QStringLiteral(":(ow-iw)/2:(oh-ih)/2:color=black");
                } else {
                    // The 0.5 asks for the centred cut.
                    const PictureRect rect = EditRules::cropRect(size, aspect, 0.5);
                    cropped = {rect.width, rect.height};
                    filter = EditPlan::cropChain(rect, cropped).first();
                    areaFactor = rect.width * rect.height / size.area();
                }
                // The bitrate that matches the source is scaled by the area kept, so a cut that
                // keeps half the picture isn't given the bits of all of it; the unscaled value is
                // passed again as the base for the floor.
                const std::int64_t base = EditRules::videoBitrate(EditQuality::Match, source->videoBitrate, EditCodec::H264);
                const std::int64_t bitrate = EditRules::flooredBitrate(EditRules::scaledBitrate(base, areaFactor), base);
                Job job;
                job.source = file;
                job.output = output;
                job.label = QStringLiteral("Crop ") + cropDetail(shape) + QStringLiteral(" · ") +
                            (addSpace ? QStringLiteral("add space") : QStringLiteral("cut"));
                job.arguments = QStringList{"-y", "-nostdin", "-i", source->path, "-map", "0:v:0", "-map", "0:a?", "-vf",
                                            filter + QStringLiteral(",setsar=1")} +
                                EditPlan::videoCodecArguments(EditCodec::H264, bitrate, EditContainer::Mp4) +
                                QStringList{"-c:a", "aac", "-b:a", "192k", "-sn", "-movflags", "+faststart", output};
                job.sourceDuration = source->duration;
                self->appendJob(std::move(job), [self, source, cropped, turn, next](const Job& listed) {
                    if (!turn)
                        return next();
                    // The crop's output doesn't exist yet: the turn reads what the crop will
                    // write, where it was listed.
                    EditSource made;
                    // The append may have moved the crop's output to another folder or name, so
                    // the path is taken from the listed job. The other fields describe the file
                    // the crop will write, because it can't be probed yet. Appending the turn from
                    // this callback puts it behind the crop in the list.
                    made.path = listed.output;
                    made.size = cropped;
                    made.duration = source->duration;
                    made.hasVideo = true;
                    made.hasAudio = source->hasAudio;
                    made.videoCodec = QStringLiteral("h264");
                    self->enqueueTurn(made, listed.output, *turn, next);
                });
                });
            });
        },
        [self, probing = beginProbing()] {
            if (self)
                self->startQueue();
            probing->end();
        });
}

// Splits at the given points, re-encoding to mp4 when exact and copying the streams otherwise. The
// parts come from the probed duration; if the probe fails, the request falls back to enqueueSpans.
void ConvertModel::splitClip(const QString& file, const QList<double>& points, bool exact)
{
    QPointer<ConvertModel> self(this);
    probeSource(file, [self, file, points, exact, probing = beginProbing()](std::optional<EditSource> source) {
        if (!self)
            return;
        if (!source) {
            // The plain split takes over; its length comes from the tag library, and without
            // one the last part runs to the end of the file.
            self->m_services.readDuration(file, [self, file, points, exact, probing](std::optional<double> duration) {
                if (!self)
                    return;
                // A missing length becomes 0, which also turns on the open end below: points {30}
                // give bounds {0, 30, 0}, so part 1 is 0–30 and part 2 runs from 30.
                const double length = duration.value_or(0);
                QList<double> bounds = points;
                std::sort(bounds.begin(), bounds.end());
                bounds.prepend(0.0);
                bounds.append(length);
                self->enqueueSpans(file, bounds, !exact, !(length > 0));
                probing->end();
            });
            return;
        }
        const QList<SplitPlan::Part> parts = SplitPlan::parts(points, source->duration);
        const QString suffix = QFileInfo(file).suffix();
        // A copy keeps the source's extension, or takes mp4 if there is none. The container chosen
        // next only steers the flags below and doesn't change the name.
        const QString extension = exact ? QStringLiteral("mp4") : (suffix.isEmpty() ? QStringLiteral("mp4") : suffix);
        const EditContainer container = extension == QLatin1String("mkv")   ? EditContainer::Mkv
                                        : extension == QLatin1String("mov") ? EditContainer::Mov
                                                                            : EditContainer::Mp4;
        const QStringList names = SplitPlan::partURL(file, static_cast<int>(parts.size()), extension).mid(0, parts.size());
        self->uniqueOutputURLs(names, [self, file, source = *source, parts, exact, container, probing](const QStringList& outputs) {
            // An audio file's cover picture is not a picture to re-encode.
            const bool picture = source.hasVideo && !decode_tier::isAudioFile(file);
            const QString count = QString::number(parts.size());
            for (qsizetype k = 0; k < parts.size(); ++k) {
                const SplitPlan::Part part = parts.at(k);
                // A copied picture can start only at a keyframe, and ffmpeg takes the one at or
                // before the seek time. Rounding up to the next millisecond, 12.3451 to 12.346,
                // keeps a start that sits on a keyframe from slipping just before it and pulling
                // in the previous one.
                const double seek = exact ? part.start : (part.start <= 0 ? 0 : std::ceil(part.start * 1000) / 1000);
                // Both times stand before -i, so they are positions in the source and -to takes
                // the part's end, not its length. The "?" after the video map lets a file without
                // a picture through.
                QStringList arguments{"-y", "-nostdin", "-ss", EditPlan::timestamp(seek), "-to", EditPlan::timestamp(part.end),
                                      "-i", source.path, "-map", "0:v:0?", "-map", "0:a?", "-sn"};
                if (exact) {
                    // Without a picture worth encoding, -vn also drops a cover image that the map
                    // above may have picked up.
                    if (picture)
                        arguments << EditPlan::videoCodecArguments(
                            EditCodec::H264, EditRules::videoBitrate(EditQuality::Match, source.videoBitrate, EditCodec::H264),
                            EditContainer::Mp4);
                    else
                        arguments << "-vn";
                    arguments << "-c:a" << "aac" << "-b:a" << "192k";
                } else {
                    // Copied packets keep their old timestamps, so they are shifted to make the
                    // part start at zero.
                    arguments << "-c" << "copy" << "-avoid_negative_ts" << "make_zero";
                    // Apple's players expect HEVC in MP4 and MOV under the hvc1 tag; Matroska
                    // doesn't use these tags.
                    if (source.videoCodec == QLatin1String("hevc") && container != EditContainer::Mkv)
                        arguments << "-tag:v" << "hvc1";
                }
                // This moves the index to the front of MP4 and MOV files so that playback can
                // start before the whole file is loaded.
                if (container != EditContainer::Mkv)
                    arguments << "-movflags" << "+faststart";
                arguments << outputs.at(k);
                Job job;
                job.source = file;
                job.output = outputs.at(k);
                job.label = QStringLiteral("Part ") + QString::number(k + 1) + QStringLiteral(" of ") + count +
                            QStringLiteral(" · ") + formatDuration(part.start) + QStringLiteral("–") +
                            formatDuration(part.end) + (exact ? QStringLiteral(" (exact)") : QStringLiteral(" (lossless)"));
                job.arguments = arguments;
                job.sourceDuration = part.end - part.start;
                job.spanStart = part.start;
                // These appends run inside the naming callback, so the parts share one place in
                // the order and are ranked by the loop, whichever disk answer comes first.
                self->appendJob(std::move(job));
            }
            self->startQueue();
            probing->end();
        });
    });
}

// Appends a single job for all the clips, named after the first. The argument list needs every
// clip's details, so nothing is built until all of them have been read, and no files means no job.
void ConvertModel::joinClips(const QStringList& files, const VideoEditOptions& options)
{
    if (files.isEmpty())
        return;
    QPointer<ConvertModel> self(this);
    uniqueOutputURL(besideSource(files.first(), QStringLiteral("joined"), rawValue(options.container)),
                    [self, files, options, probing = beginProbing()](const QString& output) {
    self->probeSources(files, [self, files, options, output, probing](std::optional<QList<EditSource>> sources) {
        if (!self)
            return;
        if (!sources) {
            self->appendFailed(files.first(), output, kClipUnreadable);
            probing->end();
            return;
        }
        double total = 0;
        for (const EditSource& source : *sources)
            total += source.duration;
        Job job;
        // The job names only the first clip as its source; the full list is kept in parts.
        job.source = files.first();
        job.output = output;
        job.label = QStringLiteral("Join ") + QString::number(files.size()) + QStringLiteral(" clips · ") + editLabel(options);
        job.arguments = EditPlan::joinArguments(*sources, options, output);
        // The joined length is the sum of the clips: 10 and 20 seconds give 30, used both as the
        // source's duration and as the expected one.
        job.sourceDuration = total;
        job.expectedDuration = total;
        job.parts = files;
        self->appendJob(std::move(job));
        self->startQueue();
        // The share ends last: the append above has taken its own by now, so the request counts as
        // probing until the job is listed.
        probing->end();
    });
    });
}

} // namespace varnel
