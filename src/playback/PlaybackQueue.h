#pragma once

#include "playback/RepeatMode.h"

#include <QRandomGenerator>

#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace varnel {

// The ordered list a player works through, the index of the item now playing and the repeat
// rule. A plain value: copies are independent. The only place where wrap-around, the end of
// the queue and the repetition of one item are decided; players never compute the next index.
//
// Owners edit `items` and `currentIndex` directly to replace the list, insert, append, choose
// an index or empty the queue; they keep the index valid (only remove() adjusts it).
// Used on the main thread by its owner.
template <typename Item>
struct PlaybackQueue {
    using RepeatMode = varnel::RepeatMode;

    std::vector<Item> items;
    std::optional<qint64> currentIndex;
    RepeatMode repeatMode = RepeatMode::Off;

    qint64 count() const { return static_cast<qint64>(items.size()); }
    bool isEmpty() const { return items.empty(); }

    // The item at currentIndex when the index is set and within the items.
    const Item* current() const
    {
        if (!currentIndex || *currentIndex < 0 || *currentIndex >= count())
            return nullptr;
        return &items[static_cast<size_t>(*currentIndex)];
    }
    std::optional<Item> currentItem() const
    {
        const Item* item = current();
        return item ? std::optional<Item>(*item) : std::nullopt;
    }

    // A manual skip forward; also the first choice when nothing is chosen yet.
    std::optional<Item> advance()
    {
        const qint64 c = count();
        if (c == 0)
            return std::nullopt;
        if (!currentIndex)
            return select(0);
        const qint64 n = *currentIndex + 1;
        if (n < c && n >= 0)
            return select(n);
        if (repeatMode == RepeatMode::All)
            return select(0);
        return std::nullopt;
    }

    // Whether advance() / goBack() would select an item.
    bool canAdvance() const
    {
        if (isEmpty())
            return false;
        return !currentIndex || *currentIndex + 1 < count() || repeatMode == RepeatMode::All;
    }
    bool canGoBack() const
    {
        if (isEmpty())
            return false;
        return !currentIndex || (*currentIndex >= 1 && *currentIndex - 1 < count()) || repeatMode == RepeatMode::All;
    }

    // A manual skip back.
    std::optional<Item> goBack()
    {
        const qint64 c = count();
        if (c == 0)
            return std::nullopt;
        if (!currentIndex)
            return select(0);
        if (*currentIndex < 1) {
            if (repeatMode == RepeatMode::All)
                return select(c - 1);
            return std::nullopt;
        }
        const qint64 previousIndex = *currentIndex - 1;
        if (previousIndex < c)
            return select(previousIndex);
        return std::nullopt;
    }

    // What follows an item that played to its end or was crossfaded out.
    std::optional<Item> advanceAfterTrackEnd()
    {
        if (repeatMode != RepeatMode::One)
            return advance();
        return currentItem();
    }

    // The item advanceAfterTrackEnd() would give, without moving.
    std::optional<Item> upcoming() const
    {
        const qint64 c = count();
        if (c == 0)
            return std::nullopt;
        if (repeatMode == RepeatMode::One)
            return currentItem();
        if (!currentIndex)
            return items.front();
        const qint64 n = *currentIndex + 1;
        if (n < c && n >= 0)
            return items[static_cast<size_t>(n)];
        if (repeatMode == RepeatMode::All)
            return items.front();
        return std::nullopt;
    }

    // Removes one item and keeps the index on the same logical item; removing the current
    // item makes the one after it current (or the new last item when it was the last).
    void remove(qint64 index)
    {
        const qint64 c = count();
        if (index < 0 || index >= c)
            return;
        items.erase(items.begin() + index);
        const qint64 m = c - 1;
        if (!currentIndex)
            return;
        if (m == 0) {
            currentIndex.reset();
        } else if (index < *currentIndex) {
            *currentIndex -= 1;
        } else if (index == *currentIndex && *currentIndex >= m) {
            currentIndex = m - 1;
        }
    }

    // Uniform Fisher–Yates shuffle from the system's random source; the current item moves to
    // the front and becomes index 0. The repeat mode is untouched.
    void shuffleKeepingCurrent()
    {
        if (items.size() < 2)
            return;
        const Item* chosen = current();
        if (!chosen) {
            shuffle(items.begin(), items.end());
            return;
        }
        std::swap(items[0], items[static_cast<size_t>(*currentIndex)]);
        // Moving the current item to the front and shuffling the rest keeps the others in a
        // uniformly random order, which is all the order before the shuffle could affect.
        shuffle(items.begin() + 1, items.end());
        currentIndex = 0;
    }

    friend bool operator==(const PlaybackQueue& a, const PlaybackQueue& b)
    {
        return a.items == b.items && a.currentIndex == b.currentIndex && a.repeatMode == b.repeatMode;
    }

private:
    std::optional<Item> select(qint64 index)
    {
        currentIndex = index;
        return items[static_cast<size_t>(index)];
    }

    template <typename It>
    static void shuffle(It first, It last)
    {
        // uniform_int_distribution rejects biased draws; QRandomGenerator::system() is the OS source.
        QRandomGenerator* source = QRandomGenerator::system();
        const auto n = last - first;
        for (decltype(last - first) p = 0; p + 1 < n; ++p) {
            std::uniform_int_distribution<decltype(last - first)> draw(p, n - 1);
            const auto q = draw(*source);
            if (q != p)
                std::swap(first[p], first[q]);
        }
    }
};

} // namespace varnel
