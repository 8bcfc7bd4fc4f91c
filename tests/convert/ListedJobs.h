#pragma once

#include "convert/ConvertModel.h"

#include "support/TestTools.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace varnel::test {

// Appends `job` and waits until the model lists it (its preparation answers on a worker);
// the job as listed.
inline ConvertJob appendListed(ConvertModel& model, const ConvertJob& job)
{
    auto listed = std::make_shared<std::optional<ConvertJob>>();
    model.appendJob(job, [listed](const ConvertJob& appended) { *listed = appended; });
    EXPECT_TRUE(waitFor([&listed] { return listed->has_value(); }));
    return listed->value_or(job);
}

// The free name the model chooses for `candidate` (on a worker), reserved from then on.
inline QString chosenName(ConvertModel& model, const QString& candidate)
{
    auto chosen = std::make_shared<std::optional<QString>>();
    model.uniqueOutputURL(candidate, [chosen](const QString& name) { *chosen = name; });
    EXPECT_TRUE(waitFor([&chosen] { return chosen->has_value(); }));
    return chosen->value_or(QString());
}

} // namespace varnel::test
