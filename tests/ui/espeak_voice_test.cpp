#include "ui/espeak_voice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <utility>
#include <vector>

namespace kestro {
namespace {

using Spoken = EspeakVoice::Spoken;

// Says each text and waits for its end; the results in order.
std::vector<Spoken> say_all(EspeakVoice& voice,
                            const std::vector<std::pair<std::string, std::string>>& texts) {
    std::vector<std::future<Spoken>> pending;
    for (const auto& [language, text] : texts) {
        auto promise = std::make_shared<std::promise<Spoken>>();
        pending.push_back(promise->get_future());
        voice.say(text, language, [promise](const Spoken& spoken) { promise->set_value(spoken); });
    }
    std::vector<Spoken> results;
    for (auto& future : pending) {
        EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        results.push_back(future.get());
    }
    return results;
}

TEST(EspeakVoice, EveryLanguageOfTheScreensHasAVoice) {
    std::string why;
    auto voice = EspeakVoice::open(EspeakVoice::Output::samples, why);
    ASSERT_NE(voice, nullptr) << why;
    // One process, one voice: a second open is refused, not shared behind
    // the first one's back.
    std::string second_why;
    EXPECT_EQ(EspeakVoice::open(EspeakVoice::Output::samples, second_why), nullptr);
    EXPECT_NE(second_why.find("another"), std::string::npos) << second_why;

    const std::vector<std::pair<std::string, std::string>> verdicts = {
        {"en", "Check-in, Ann"},    {"es", "Entrada, Ana"},         {"de", "Kommen, Anna"},
        {"fr", "Arrivée, Anne"},    {"pl", "Wejście, Anna"},        {"pt", "Entrada, Ana"},
        {"xx", "no such language"}, {"es", "Usuario no encontrado"}};
    const std::vector<Spoken> results = say_all(*voice, verdicts);
    ASSERT_EQ(results.size(), verdicts.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto& [language, text] = verdicts[i];
        if (language == "xx") {
            EXPECT_FALSE(results[i].ok);
            EXPECT_NE(results[i].error.find("no espeak-ng voice for 'xx'"), std::string::npos)
                << results[i].error;
            continue;
        }
        ASSERT_TRUE(results[i].ok) << language << ": " << results[i].error;
        ASSERT_GT(results[i].sample_rate, 0);
        // A few words are spoken in about a second, not a click.
        const double seconds =
            static_cast<double>(results[i].samples) / static_cast<double>(results[i].sample_rate);
        EXPECT_GT(seconds, 0.4) << language << ": " << text;
        EXPECT_LT(seconds, 5.0) << language << ": " << text;
    }
    // A failed language leaves the next one speaking.
    EXPECT_TRUE(results.back().ok);
}

TEST(EspeakVoice, ClosingDropsWhatIsQueuedAndFreesTheLibrary) {
    std::string why;
    int done = 0;
    {
        auto voice = EspeakVoice::open(EspeakVoice::Output::samples, why);
        ASSERT_NE(voice, nullptr) << why;
        for (int i = 0; i < 50; ++i)
            voice->say("Salida, Ana. Guardado. Se enviará cuando haya conexión.", "es",
                       [&done](const Spoken&) { ++done; });
    }
    // Not all fifty were said before the close: the queue went with it.
    EXPECT_LT(done, 50);
    auto again = EspeakVoice::open(EspeakVoice::Output::samples, why);
    ASSERT_NE(again, nullptr) << why;
    EXPECT_TRUE(say_all(*again, {{"de", "Gehen, Anna"}}).front().ok);
}

}  // namespace
}  // namespace kestro
