/*
 * Keeps the last URL and logs the play call; the equaliser flag is set before its signal, so slots
 * read it as true.
 */
#include "platform/media/TestStreamPlayer.h"

namespace varnel::media {

void TestStreamPlayer::play(const QUrl& url)
{
    m_url = url;
    m_calls.push_back(Call::Play);
}

void TestStreamPlayer::startEqualizer()
{
    m_equalizerActive = true;
    emit equalizerActiveChanged(true);
}

} // namespace varnel::media
