#pragma once

#include <QObject>
#include <QVector>

#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>

namespace platform::graph {

class ObjectListModel;

// The untyped core of ObjectList: an ordered list of QObject pointers that it does not own, and the flat
// list model that shows it. The model is made on the first call of model() and lives as long as the list.
// Lists are used on the GUI thread only, and never change while they are iterated.
class ObjectListBase {
public:
    ObjectListBase();
    ~ObjectListBase();
    ObjectListBase(const ObjectListBase&) = delete;
    ObjectListBase& operator=(const ObjectListBase&) = delete;

    int size() const { return static_cast<int>(items_.size()); }
    bool isEmpty() const { return items_.isEmpty(); }
    // Empties the list; the objects are not touched.
    void clear();

    // The list's model, made on the first call. The list keeps ownership: the model is marked as owned by
    // C++ so that a QML engine it is handed to never deletes it.
    ObjectListModel* model();
    // The model if one was asked for yet, else nullptr.
    ObjectListModel* existingModel() const { return model_.get(); }

    // Brackets a change that views should take as a new layout (they re-read the whole list). The rows
    // inserted or removed in between are still announced one by one.
    void beginLayoutChange();
    void endLayoutChange();

protected:
    void appendObject(QObject* object);
    bool insertObject(int index, QObject* object);
    bool removeObject(const QObject* object);
    QObject* objectAt(int index) const;
    // The list never changes an object through a lookup key; the cast only matches the stored type.
    int indexOfObject(const QObject* object) const {
        return static_cast<int>(items_.indexOf(const_cast<QObject*>(object)));
    }
    const QVector<QObject*>& objects() const { return items_; }

private:
    friend class ObjectListModel;

    QVector<QObject*> items_;
    std::unique_ptr<ObjectListModel> model_;
};

// An ordered, non-owning list of T pointers (T derives from QObject) with a Qt item model for QML
// (ObjectListModel). The objects belong to their Qt parents; whoever deletes one removes it from the lists
// that hold it first. Null pointers are refused; the same object may appear more than once.
template <typename T> class ObjectList : public ObjectListBase {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using pointer = T* const*;
        using reference = T*;

        const_iterator() = default;
        explicit const_iterator(QVector<QObject*>::const_iterator it) : it_(it) {}
        T* operator*() const { return static_cast<T*>(*it_); }
        T* operator[](difference_type n) const { return static_cast<T*>(it_[n]); }
        const_iterator& operator++() {
            ++it_;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(it_++); }
        const_iterator& operator--() {
            --it_;
            return *this;
        }
        const_iterator operator--(int) { return const_iterator(it_--); }
        const_iterator& operator+=(difference_type n) {
            it_ += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            it_ -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
        friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
        friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return a.it_ - b.it_;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.it_ == b.it_; }
        friend bool operator!=(const const_iterator& a, const const_iterator& b) { return a.it_ != b.it_; }
        friend bool operator<(const const_iterator& a, const const_iterator& b) { return a.it_ < b.it_; }
        friend bool operator>(const const_iterator& a, const const_iterator& b) { return a.it_ > b.it_; }
        friend bool operator<=(const const_iterator& a, const const_iterator& b) { return a.it_ <= b.it_; }
        friend bool operator>=(const const_iterator& a, const const_iterator& b) { return a.it_ >= b.it_; }

    private:
        QVector<QObject*>::const_iterator it_;
    };

    // Adds `object` at the end (a new last row). A null pointer is ignored.
    void append(T* object) { appendObject(asObject(object)); }
    // Adds `object` before position `index` (0..size()); false, and nothing changes, for a null pointer or
    // an index outside that range.
    bool insert(int index, T* object) { return insertObject(index, asObject(object)); }
    // Removes every occurrence of `object`; false when it was not in the list.
    bool remove(const T* object) { return removeObject(asObject(object)); }
    bool contains(const T* object) const { return indexOf(object) >= 0; }
    // Position of the first occurrence, or -1.
    int indexOf(const T* object) const { return indexOfObject(asObject(object)); }
    // The object at `index`, or nullptr outside 0..size()-1.
    T* at(int index) const { return static_cast<T*>(objectAt(index)); }

    const_iterator begin() const { return const_iterator(objects().cbegin()); }
    const_iterator end() const { return const_iterator(objects().cend()); }

private:
    // The conversion to QObject needs T complete; a list of a forward-declared type compiles until it is
    // used.
    static QObject* asObject(T* object) {
        static_assert(std::is_base_of_v<QObject, T>, "ObjectList holds QObject-derived objects");
        return object;
    }
    static const QObject* asObject(const T* object) {
        static_assert(std::is_base_of_v<QObject, T>, "ObjectList holds QObject-derived objects");
        return object;
    }
};

} // namespace platform::graph
