#pragma once

#include <benchmark/benchmark.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

// How far a recognised page's words are from the words printed on it: the
// edit distance between the two, each as its words in sorted order (the
// reading order of a layout is not what is measured here), over the length
// of the printed text. The truth is the corpus's own text of the page.
inline double characterError(const QString &read, const QString &truth)
{
    auto sortedWords = [](const QString &text) {
        QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        words.sort();
        return words.join(QLatin1Char(' '));
    };
    const QString a = sortedWords(read), b = sortedWords(truth);
    if (b.isEmpty())
        return 0;
    std::vector<int> row(b.size() + 1);
    for (int j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1] ? 1 : 0)});
            diagonal = above;
        }
    }
    return double(row[b.size()]) / b.size();
}

// The figures of a pass over pages: the mean and the worst character error
// in per cent and the pages counted; with TAVREL_CER_PAGES=1 each page's
// figure goes to the error output as it is measured.
struct ErrorTally
{
    bool eachPage = qEnvironmentVariableIntValue("TAVREL_CER_PAGES") != 0;
    double sum = 0, worst = 0;
    int counted = 0;

    void add(const QString &page, double error)
    {
        if (eachPage)
            fprintf(stderr, "%s %.2f\n", qPrintable(page), 100 * error);
        sum += error;
        worst = std::max(worst, error);
        ++counted;
    }

    void report(benchmark::State &state) const
    {
        if (counted == 0) {
            state.SkipWithError("no page could be read");
            return;
        }
        state.counters["pages"] = counted;
        state.counters["cer_mean_pct"] = 100 * sum / counted;
        state.counters["cer_worst_pct"] = 100 * worst;
    }
};

} // namespace bench
