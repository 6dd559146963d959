#pragma once
// The camera the operator works on, or none, with its parameters arranged as a tree by category. Selecting a
// camera does not build the tree: it is built when the camera's next full parameter list arrives (the
// parameter view asks for one on a new selection). Lives on the GUI thread.

#include "cameras/Camera.h"
#include "cameras/CameraParameterTree.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

namespace vela {

class SelectedCamera : public QObject {
    Q_OBJECT
    Q_PROPERTY(vela::Camera* camera READ camera WRITE setCamera NOTIFY selectedCameraChanged)
    Q_PROPERTY(
        vela::CameraParameterTree* selectedCameraParameterTree READ selectedCameraParameterTree CONSTANT)

public:
    explicit SelectedCamera(QObject* parent = nullptr);

    // The selection; not owned, and null once its camera is destroyed.
    Camera* camera() const { return camera_; }
    // Marks the old camera unselected, drops every connection with it and empties the tree, then marks and
    // follows the new one: its closing ends the selection, and its parameter list updates clear and rebuild
    // the tree.
    void setCamera(Camera* camera);
    CameraParameterTree* selectedCameraParameterTree() const { return tree_; }

    Q_INVOKABLE void reset() { setCamera(nullptr); }

signals:
    void selectedCameraChanged();

public slots:
    void camerasRemoved(std::vector<vela::Camera*> removed);
    // Builds the tree from the selected camera's parameter list; nothing without a selection.
    void buildSelectedCameraTree();

private:
    void onCameraDestroyed();
    // A list without the root category, as a server sends it, carries no category records: each
    // parameter's category text becomes a category below the root (in order of first use), and an empty
    // text stands for the root itself.
    void addCategoriesOfParameters(const platform::graph::ObjectList<CQmlCameraParameter>& parameters,
                                   QHash<QString, CameraParameterTreeItem*>& categories,
                                   std::vector<CameraParameterTree::Placement>& placements);

    QPointer<Camera> camera_;
    CameraParameterTree* tree_; // child
    // The parent of the category objects made for the current tree; a child, deleted (deferred) with the
    // next build.
    QPointer<QObject> madeCategories_;
};

} // namespace vela
