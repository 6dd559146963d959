#pragma once
// What a disk or a server tells the record of takes above them: that every camera's takes were deleted on
// the server's disks, so the captures are to be marked deleted. The takes' database implements it; the
// operator's "delete all takes" actions of a disk and of a server are handed one (QML passes the back end's
// database), and call it once every delete request is out.

#include <QObject>

namespace vela {

class ITakeRecords : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Marks every capture of the loaded projects deleted now, and those of other projects when next loaded.
    Q_INVOKABLE virtual void markAllTakesAsDeleted() = 0;
};

} // namespace vela
