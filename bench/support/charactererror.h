#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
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

} // namespace bench
