#include "convert/ConvertModel.h"

#include "convert/ConvertModelOnDisk.h"
#include "convert/JoinPlan.h"
#include "convert/PartialOutputs.h"
#include "convert/PathScope.h"
#include "platform/PathIdentity.h"

#include <QFile>
#include <QFileInfo>

namespace varnel {

namespace {

constexpr int kMaxNumberedName = 99;

bool somethingAt(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A name is taken by a file, or by a run (of any process) writing under its temporary name.
bool nameTaken(const QString& path)
{
    return somethingAt(path) || somethingAt(PartialOutputs::temporaryPath(path));
}

// The candidate, else the first numbered name, else one with part of a UUID, that neither the
// disk nor `reserved` holds. Reads the candidate's folder: off the main thread.
QString freeName(const QString& candidate, const QSet<QString>& reserved)
{
    if (!reserved.contains(candidate) && !nameTaken(candidate))
        return candidate;
    const QFileInfo info(candidate);
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    const QString extension = QLatin1Char('.') + info.suffix();
    for (int n = 2; n <= kMaxNumberedName; ++n) {
        const QString name = stem + QLatin1Char(' ') + QString::number(n) + extension;
        if (!reserved.contains(name) && !nameTaken(name))
            return name;
    }
    return stem + QLatin1Char(' ') + QUuid::createUuid().toString(QUuid::WithoutBraces).left(6).toUpper() + extension;
}

// What Secure Mode is, as the main thread saw it when the job was appended.
struct SecurePlaces {
    QStringList roots; // the private folders, then the vault
    std::optional<QString> vault;
};

// A job's read paths and its output as the preparation on a worker found them.
struct PreparedJob {
    QStringList readPaths;
    QString output;
};

PreparedJob prepareJob(const ConvertJob& job, const std::optional<QString>& listPath,
                       const std::optional<SecurePlaces>& secure, const QSet<QString>& reserved)
{
    std::optional<QString> listText;
    if (listPath) {
        QFile list(*listPath);
        if (list.open(QIODevice::ReadOnly))
            listText = QString::fromUtf8(list.readAll());
    }
    PreparedJob prepared{QStringList{job.source} + JoinPlan::inputPaths(job.arguments, listText), job.output};
    if (secure) {
        const QString placed = PathScope::placeOutput(job.output, prepared.readPaths, secure->roots, secure->vault);
        if (placed != job.output)
            prepared.output = freeName(placed, reserved);
    }
    return prepared;
}

} // namespace

QSet<QString> ConvertModel::reservedNames() const
{
    QSet<QString> reserved = m_reservedOutputs;
    for (const Job& job : m_jobs) {
        if (!job.state.is(Job::State::Kind::Done))
            reserved.insert(job.output);
    }
    for (const PendingAppend& pending : m_pendingAppends)
        reserved.insert(pending.output);
    // A temporary still being deleted would take the new job's file with it.
    for (auto it = m_discarding.cbegin(); it != m_discarding.cend(); ++it) {
        const QFileInfo partial(it.key());
        const QString name = partial.fileName().mid(1); // ".<stem>.olvex-varnel-part.<ext>"
        const qsizetype mark = name.lastIndexOf(QLatin1String(PartialOutputs::kMark));
        if (mark > 0)
            reserved.insert(partial.path() + QLatin1Char('/') + name.left(mark) + QLatin1Char('.') +
                            name.mid(mark + qsizetype(qstrlen(PartialOutputs::kMark))));
    }
    return reserved;
}

void ConvertModel::uniqueOutputURL(const QString& candidate, std::function<void(const QString&)> chosen)
{
    uniqueOutputURLs({candidate}, [chosen = std::move(chosen)](const QStringList& names) { chosen(names.first()); });
}

void ConvertModel::uniqueOutputURLs(const QStringList& candidates, std::function<void(const QStringList&)> chosen)
{
    auto choice = std::make_shared<NameChoice>();
    choice->place = newRequestPlace();
    choice->candidates = candidates;
    for (const QString& candidate : candidates)
        choice->folders.insert(QFileInfo(candidate).path());
    choice->chosen = std::move(chosen);
    choice->probing = beginProbing();
    m_nameChoices.append(choice);
    startNameChoices();
}

void ConvertModel::startNameChoices()
{
    QSet<QString> earlier;
    for (const std::shared_ptr<NameChoice>& choice : std::as_const(m_nameChoices)) {
        if (!choice->started && !earlier.intersects(choice->folders))
            askNames(choice);
        earlier.unite(choice->folders);
    }
}

void ConvertModel::askNames(const std::shared_ptr<NameChoice>& choice)
{
    choice->started = true;
    onDisk<QStringList>(
        [candidates = choice->candidates, reserved = reservedNames()]() mutable {
            QStringList names;
            for (const QString& candidate : candidates) {
                names.append(freeName(candidate, reserved));
                reserved.insert(names.last());
            }
            return names;
        },
        [this, choice](const QStringList& names) {
            // An append may have placed a job at one of these names while the disk was asked:
            // ask again, now knowing it.
            const QSet<QString> reserved = reservedNames();
            if (std::any_of(names.begin(), names.end(), [&reserved](const QString& name) { return reserved.contains(name); })) {
                askNames(choice);
                return;
            }
            m_nameChoices.removeOne(choice);
            for (const QString& name : names)
                m_reservedOutputs.insert(name);
            m_appendScope = AppendScope{choice->place, 0};
            choice->chosen(names);
            m_appendScope.reset();
            startNameChoices();
        });
}

bool ConvertModel::isConcatList(const QString& path) const
{
    if (m_privateJoinLists.contains(path))
        return true;
    if (!path.endsWith(QLatin1String(".txt")) || !m_services.joinFolder)
        return false;
    const QString folder = m_services.joinFolder(nullptr);
    return !folder.isEmpty() && QFileInfo(path).path() == folder;
}

void ConvertModel::appendJob(Job job, std::function<void(const Job&)> appended)
{
    const quint64 order = m_appendScope ? m_appendScope->place + ++m_appendScope->rank : newRequestPlace();
    m_pendingAppends.insert(order, PendingAppend{job.output, false, beginProbing()});
    prepareAppend(order, std::move(job), std::move(appended));
}

void ConvertModel::prepareAppend(quint64 order, Job job, std::function<void(const Job&)> appended)
{
    std::optional<QString> listPath;
    for (const QString& argument : std::as_const(job.arguments)) {
        if (isConcatList(argument)) {
            listPath = argument;
            break;
        }
    }
    std::optional<SecurePlaces> secure;
    if (m_services.secureActive && m_services.secureActive()) {
        SecurePlaces places{m_services.secureRoots ? m_services.secureRoots() : QStringList(),
                            m_services.vaultPath ? m_services.vaultPath() : std::nullopt};
        if (places.vault && !places.roots.contains(*places.vault))
            places.roots.append(*places.vault);
        secure = std::move(places);
    }
    onDisk<PreparedJob>(
        [job, listPath, secure, reserved = reservedNames()] { return prepareJob(job, listPath, secure, reserved); },
        [this, order, job, listPath, appended = std::move(appended)](const PreparedJob& prepared) mutable {
            if (prepared.output != job.output) {
                if (reservedNames().contains(prepared.output)) {
                    // Another job took that name while the disk was asked: place it again.
                    prepareAppend(order, std::move(job), std::move(appended));
                    return;
                }
                const auto replace = [&](QStringList& arguments) {
                    for (QString& argument : arguments) {
                        if (argument == job.output)
                            argument = prepared.output;
                    }
                };
                replace(job.arguments);
                if (job.fallbackArguments)
                    replace(*job.fallbackArguments);
            }
            m_reservedOutputs.remove(job.output);
            job.output = prepared.output;
            job.paths = prepared.readPaths;
            job.paths.append(job.output);
            if (listPath)
                job.paths.append(*listPath);
            // Listed before its share of probingOperations() ends, so no one sees neither.
            const PendingAppend pending = m_pendingAppends.take(order);
            listJob(order, job);
            if (appended)
                appended(job);
            if (pending.startWhenListed)
                startQueue();
        });
}

void ConvertModel::listJob(quint64 order, Job job)
{
    // After every job appended before it; before those appended after it that were listed
    // first (their disk answered sooner).
    qsizetype at = m_jobOrder.size();
    while (at > 0 && m_jobOrder.at(at - 1) > order)
        --at;
    m_jobs.insert(at, std::move(job));
    m_jobOrder.insert(at, order);
    emit jobsChanged();
}

} // namespace varnel
