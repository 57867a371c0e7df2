// SPDX-License-Identifier: MIT
// The offscreen platform has no window manager to pass size hints to, and says so
// whenever a test resizes the fixed-size window. DropSizeHintNotes() silences that one
// note and passes everything else on to Qt Test.
#pragma once

#include <QString>
#include <QtGlobal>

inline QtMessageHandler QtTestHandler = nullptr;

inline void WithoutSizeHintNotes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    QtTestHandler(type, context, message);
}

inline void DropSizeHintNotes()
{
    QtTestHandler = qInstallMessageHandler(WithoutSizeHintNotes);
}
