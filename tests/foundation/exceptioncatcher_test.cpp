/*
 * Checks how a throwing callable is wrapped. What qzTryCatching gives back is the value or, after
 * a platform exception, nothing plus one logged warning; the throwing forms raise a
 * QzPlatformError instead, and qzCatchException fills in an error passed by pointer. The program's
 * own error types pass through untouched. Tests that count log lines set up a LogCapture before
 * the first call.
 */
#include "foundation/asyncoperation.h"
#include "foundation/exceptioncatcher.h"

#include "common/logcapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using testsupport::LogCapture;

using namespace tavrel::foundation;

TEST(ExceptionCatcher, ValueWithoutExceptionComesBack)
{
    LogCapture capture;
    EXPECT_EQ(qzTryCatching([] { return 7; }), std::optional<int>(7));
    // A callable that returns nothing has no value to give back, so the result only says whether
    // it ran to its end.
    EXPECT_TRUE(qzTryCatching([] {}));
    EXPECT_EQ(qzCatchPlatformException([] { return QString("ok"); }), "ok");
    EXPECT_TRUE(capture.messages().filter("platform exception").isEmpty());
}

TEST(ExceptionCatcher, PlatformExceptionBecomesOneWarningAndNoValue)
{
    LogCapture capture;
    std::vector<int> touched;
    const auto result = qzTryCatching([&]() -> int {
        touched.push_back(1); // changes made before the throw stay
        throw QzPlatformException("NSUndefinedKeyException", "no key 'foo'", {{"key", "foo"}});
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(touched.size(), 1u);
    const auto lines = capture.lines();
    // Stops the test here when no line came, since lines[0] is read below.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 0x03);
    // The exception's second argument is expected in userInfo as "reason", beside the "key" entry
    // the thrower supplied, and the code is 0.
    QzPlatformError expected{"NSUndefinedKeyException", 0, {{"key", "foo"}, {"reason", "no key 'foo'"}}};
    EXPECT_TRUE(lines[0].message.endsWith(expected.description())) << lines[0].message.toStdString();
    EXPECT_TRUE(lines[0].message.contains("Domain=NSUndefinedKeyException"));
}

TEST(ExceptionCatcher, OtherStdExceptionsAreCaughtUnderTheirTypeName)
{
    QzPlatformError error;
    EXPECT_FALSE(QzExceptionCatcher::qzCatchException([] { throw std::out_of_range("index 9"); }, &error));
    EXPECT_EQ(error.domain, "std::out_of_range");
    EXPECT_EQ(error.code, 0);
    // The text from what() ends up under "reason", the same place as a platform exception's.
    EXPECT_EQ(error.userInfo.value("reason").toString(), "index 9");
}

TEST(ExceptionCatcher, ProgramErrorsAreNotSwallowed)
{
    EXPECT_THROW(qzTryCatching([]() -> int { throw QzThrowException{"mine"}; }), QzThrowException);
}

TEST(ExceptionCatcher, OwnErrorsAreStdExceptionsThatPassThrough)
{
    // A caller that catches std::exception gets each of them; the catcher in
    // between must not turn them into a platform error.
    const std::pair<const char *, std::function<void()>> rows[] = {
        {"QzThrowException", [] { throw QzThrowException{"mine"}; }},
        {"QzPlatformError", [] { throw QzPlatformError{"PDFException", 0, {}}; }},
        {"QzCancelledError", [] { throw QzCancelledError{}; }},
    };
    for (const auto &[name, thrower] : rows) {
        QzPlatformError error;
        std::string caught;
        try {
            // Were the exception turned into a platform error, nothing would reach the catch
            // below: caught would stay empty and error.domain would be filled.
            QzExceptionCatcher::qzCatchException(thrower, &error);
        } catch (const std::exception &e) {
            caught = e.what();
        }
        EXPECT_FALSE(caught.empty()) << name;
        EXPECT_TRUE(error.domain.isEmpty()) << name;
    }
}

TEST(ExceptionCatcher, ThrowingFormsHandTheErrorOnAndOnlyOneOfThemLogs)
{
    LogCapture capture;
    const auto boom = []() -> int { throw QzPlatformException("PDFException", "bad xref"); };
    try {
        qzTryCatchingThrowing(boom);
        ADD_FAILURE();
    } catch (const QzPlatformError &e) {
        EXPECT_EQ(e.domain, "PDFException");
    }
    EXPECT_EQ(capture.lines().size(), 1u);
    EXPECT_THROW(qzCatchPlatformException(boom), QzPlatformError);
    // Still one line after the second call: this form leaves the logging to whoever catches the
    // error.
    EXPECT_EQ(capture.lines().size(), 1u);
}
