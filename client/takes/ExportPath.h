#pragma once
// Where an exported item goes below the export location: a chain of path objects from the record database's
// root (the export location) through the project's folder to the capture's own folder. Nothing is cached,
// so a new root or segment shows at once in every path below it.
//
// Plain values, not QObjects. Each owner (database, project, capture) owns its own path object; a parent
// path is borrowed and must outlive every path below it.

#include <QString>
#include <QStringList>

namespace vela {

class ExportPath {
public:
    virtual ~ExportPath() = default;
    // The folder the item is exported into, on the machine of the export location.
    virtual QString absolutePath() const = 0;
    // The export location itself, as the operator gave it.
    virtual QString rootPath() const = 0;
    // Where the item's files go below the export location ("" for the root itself).
    virtual QString relativePath() const = 0;

    // The segments below the root, outermost first; each is one folder name or a few joined by "/".
    virtual QStringList segments() const = 0;

protected:
    ExportPath() = default;
    ExportPath(const ExportPath&) = default;
    ExportPath& operator=(const ExportPath&) = default;
};

class RootExportPath : public ExportPath {
public:
    explicit RootExportPath(QString path = {}) : path_(std::move(path)) {}

    void setPath(const QString& path) { path_ = path; }
    QString path() const { return path_; }

    QString absolutePath() const override { return path_; }
    QString rootPath() const override { return path_; }
    QString relativePath() const override { return {}; }
    QStringList segments() const override { return {}; }

private:
    QString path_;
};

class SubExportPath : public ExportPath {
public:
    // `parent` is borrowed and must outlive this path.
    SubExportPath(const ExportPath* parent, QString segment)
        : parent_(parent), segment_(std::move(segment)) {}

    void setSegment(const QString& segment) { segment_ = segment; }
    QString segment() const { return segment_; }
    const ExportPath* parent() const { return parent_; }

    QString absolutePath() const override;
    QString rootPath() const override;
    QString relativePath() const override;
    QStringList segments() const override;

private:
    const ExportPath* parent_;
    QString segment_;
};

} // namespace vela
