/*
 * Drives the alert helpers with a presenter that records each alert and answers questions from a
 * queue of scripted replies. The helpers may be called from any thread but reach the presenter on
 * the main thread, so the worker tests keep the main thread spinning until the worker is done and
 * join it only then.
 */
#include "foundation/qzalert.h"

#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <thread>

using namespace tavrel::foundation;

namespace {

// Notes whether its questions were answered on the main thread.
struct ThreadCheck : QzScriptedAlertPresenter
{
    std::atomic<bool> onMain{false};
    bool confirm(const QString &m, const std::optional<QString> &i) override
    {
        // Noted inside the call itself, since this is the moment at which the helper must already
        // have changed threads.
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        return QzScriptedAlertPresenter::confirm(m, i);
    }
};

} // namespace

TEST(QzAlerts, RecordsWhatWasShownAndAnswersFromTheScript)
{
    QzScriptedAlertPresenter presenter;
    // Stays queued through the error and the plain alert; the first question takes it, and the
    // second finds the queue empty.
    presenter.queueAnswer(true);
    qzPresentErrorAlert(presenter, QStringLiteral("The library could not be opened."));
    qzShowAlert(presenter, QStringLiteral("Done"));
    EXPECT_TRUE(qzConfirm(presenter, QStringLiteral("Copy?"), QStringLiteral("This takes a while.")));
    EXPECT_FALSE(qzConfirm(presenter, QStringLiteral("Again?"))); // nothing scripted: Cancel

    const auto records = presenter.records();
    // Stops the test on a wrong count, because the checks below index into the records.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].kind, QzScriptedAlertPresenter::Kind::error);
    EXPECT_EQ(records[0].message, QStringLiteral("The library could not be opened."));
    EXPECT_EQ(records[1].kind, QzScriptedAlertPresenter::Kind::alert);
    EXPECT_FALSE(records[1].informativeText);
    EXPECT_EQ(records[2].informativeText, QStringLiteral("This takes a while."));
    EXPECT_EQ(QString::fromLatin1(QzUserError::domain), QStringLiteral("com.quenfold.error"));
    EXPECT_EQ(QzUserError::code, 1);
}

TEST(QzAlerts, BackgroundCallsHopToTheMainThread)
{
    auto presenter = std::make_shared<ThreadCheck>();
    presenter->queueAnswer(true);
    std::atomic<bool> done{false};
    std::atomic<bool> answer{false};
    std::thread worker([&] {
        answer = qzConfirm(*presenter, QStringLiteral("From a worker"));
        done = true;
    });
    // The worker blocks in qzConfirm until the main thread answers. Joining first would leave both
    // waiting.
    EXPECT_TRUE(testsupport::spinUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(answer);
    EXPECT_TRUE(presenter->onMain);
}

TEST(QzAlerts, AHandedPresenterAnswersOnTheMainThreadForAWorker)
{
    ThreadCheck handed;
    handed.queueAnswer(true);
    std::atomic<bool> done{false};
    std::atomic<bool> answer{false};
    std::thread worker([&] {
        qzShowAlert(handed, QStringLiteral("Copied"), QStringLiteral("All files"));
        answer = qzConfirm(handed, QStringLiteral("From a worker"));
        done = true;
    });
    EXPECT_TRUE(testsupport::spinUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(answer);
    EXPECT_TRUE(handed.onMain);
    ASSERT_EQ(handed.records().size(), 2u);
    EXPECT_EQ(handed.records()[0].informativeText, QStringLiteral("All files"));
}
