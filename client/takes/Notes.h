#pragma once
// The operator's note on a take and when it last changed. A child of its take; GUI thread only.

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

namespace vela {

class Notes : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString noteText READ noteText WRITE setNoteText NOTIFY noteTextChanged)
    Q_PROPERTY(QDateTime lastEditTime READ lastEditTime WRITE setLastEditTime NOTIFY lastEditTimeChanged)

public:
    explicit Notes(QObject* parent) : QObject(parent) {}

    QString noteText() const { return noteText_; }
    // A different text is stored and stamps lastEditTime with the current local time.
    void setNoteText(const QString& text);
    QDateTime lastEditTime() const { return lastEditTime_; }
    void setLastEditTime(const QDateTime& time);

    // The notes object of a project file; the time as Qt's text date, "" when unset.
    QJsonObject toJson() const;
    // A missing, empty or unreadable time leaves lastEditTime unset.
    void readJson(const QJsonObject& object);

signals:
    void noteTextChanged();
    void lastEditTimeChanged();

private:
    QString noteText_;
    QDateTime lastEditTime_;
};

} // namespace vela
