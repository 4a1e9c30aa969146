#include "ui/speaker.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "qt_wait.h"
#include "ui/voice.h"

namespace kestro {
namespace {

using test::LogCapture;
using test::wait_until;

// The program itself holds no speech engine: a kiosk that speaks loads the
// module beside the camera modules, as built and as installed.
TEST(Speech, TheSpeechModuleGivesAVoice) {
    LogCapture log;
    const std::unique_ptr<Voice> voice = load_voice();
    ASSERT_NE(voice, nullptr) << (log.lines().empty() ? "" : log.lines().back());
    EXPECT_NE(load_voice(), nullptr) << "loaded once, kept";
    EXPECT_FALSE(log.any_contains("speech module"));
}

TEST(Speech, TheRealEngineSpeaksAVerdict) {
    LogCapture log;
    Speaker speaker;
    if (!speaker.working())
        GTEST_SKIP() << "no working speech engine on this machine: " << log.lines().back();
    speaker.say("Check-in, Ann");
    wait_until([&] { return speaker.finished() == 1 || !speaker.working(); }, 15000);
    if (!speaker.working())
        GTEST_SKIP() << "the speech engine cannot speak here: " << log.lines().back();
    EXPECT_EQ(speaker.finished(), 1);
}

TEST(Speech, TheSoundCardSpeaksSpanish) {
    // This machine has no sound card: ALSA's null device stands in for it,
    // so the text goes the whole way, through the audio library, to a device.
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath("asound.conf");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n");
    file.close();
    qputenv("ALSA_CONFIG_PATH", config.toUtf8());
    LogCapture log;
    {
        Speaker speaker;
        speaker.say("Entrada, Ana", "es");
        speaker.say("Kommen, Anna", "de");
        EXPECT_TRUE(wait_until([&] { return speaker.finished() == 2; }, 15000))
            << log.lines().back();
    }
    qunsetenv("ALSA_CONFIG_PATH");
}

TEST(Speech, OtherLanguagesAreSpokenWithEspeak) {
    LogCapture log;
    // Synthesised, not played: the languages' voices need no sound card here.
    Speaker speaker(nullptr, EspeakVoice::Output::samples);
    speaker.say("Entrada, Ana", "es");
    speaker.say("Wyjście, Anna", "pl");
    ASSERT_TRUE(wait_until([&] { return speaker.finished() == 2; }, 20000));
    EXPECT_TRUE(log.any_contains("Spoken verdicts in languages other than English with espeak-ng"));
    // A language without a voice: one warning, and the others go on.
    speaker.say("?", "xx");
    speaker.say("Entrada, Ana", "es");
    ASSERT_TRUE(wait_until([&] { return speaker.finished() == 3; }, 20000));
    EXPECT_TRUE(log.any_contains("Spoken verdicts in xx off: no espeak-ng voice for 'xx'"));
}

}  // namespace
}  // namespace kestro
