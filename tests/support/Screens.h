#pragma once

#include <QString>

class QWidget;

namespace varnel::test {

// Shows the widget, grabs it and writes <test program's folder>/screens/<name>.png for people
// to look at; the checks only catch an empty render (one flat colour) and a failed write.
void saveScreen(QWidget& widget, const QString& name);

} // namespace varnel::test
