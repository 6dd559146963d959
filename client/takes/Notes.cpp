/*
 * Keeps the text and its edit stamp in step: an operator's edit restamps the time, while loading
 * from JSON sets both without counting as an edit.
 */
#include "takes/Notes.h"

#include "takes/JsonFields.h"

namespace vela {

void Notes::setNoteText(const QString& text) {
    if (text == noteText_) {
        return;
    }
    noteText_ = text;
    emit noteTextChanged();
    // The stamp comes after noteTextChanged, so a listener of that signal still sees the previous
    // time.
    setLastEditTime(QDateTime::currentDateTime());
}

void Notes::setLastEditTime(const QDateTime& time) {
    if (time == lastEditTime_) {
        return;
    }
    lastEditTime_ = time;
    emit lastEditTimeChanged();
}

QJsonObject Notes::toJson() const {
    return QJsonObject{
        {"noteText", noteText_},
        {"lastEditTime", lastEditTime_.isValid() ? lastEditTime_.toString(Qt::TextDate) : QString()},
    };
}

void Notes::readJson(const QJsonObject& object) {
    // Read as it was saved: loading a note is no edit.
    const QString text = json::text(object, "noteText");
    if (text != noteText_) {
        noteText_ = text;
        emit noteTextChanged();
    }
    setLastEditTime(QDateTime::fromString(json::text(object, "lastEditTime"), Qt::TextDate));
}

} // namespace vela
