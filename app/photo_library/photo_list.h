#pragma once

#include "models/cofra_photo.h"
#include "services/photo_library_model.h"

#include <QList>

#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

// A read-only list of photos, in one of two forms: a list of its own, or positions into the
// photo library model's index, so that a list of the whole library costs four bytes a photo
// and no copy of the photos. The positions hold for the index they were taken from: once
// the index has a new identity (photos replaced, added or taken out), such a list reads as
// empty until its owner hands out a new one. A photo edited in place reads as edited.
class PhotoList {
public:
    using Positions = std::vector<quint32>;

    PhotoList() = default;
    PhotoList(QList<CofraPhoto> photos) : m_own(std::move(photos)) {}
    PhotoList(std::initializer_list<CofraPhoto> photos) : m_own(photos) {}
    // Photo k is index photo positions[k] of fields' index as it is now.
    PhotoList(const PhotoCatalogFields &fields, std::shared_ptr<const Positions> positions)
        : m_fields(&fields), m_identity(fields.indexedPhotosIdentity), m_positions(std::move(positions))
    {}

    // True for positions into the index.
    bool isIndexView() const { return m_fields != nullptr; }
    // Positions into an index whose identity has changed since: the list reads as empty.
    bool isStale() const { return m_fields && m_fields->indexedPhotosIdentity != m_identity; }

    qsizetype size() const
    {
        if (!m_fields)
            return m_own.size();
        return isStale() || !m_positions ? 0 : qsizetype(m_positions->size());
    }
    bool isEmpty() const { return size() == 0; }
    const CofraPhoto &at(qsizetype k) const
    {
        if (!m_fields)
            return m_own.at(k);
        return m_fields->indexedPhotos.at(qsizetype((*m_positions)[size_t(k)]));
    }
    const CofraPhoto &operator[](qsizetype k) const { return at(k); }
    const CofraPhoto &first() const { return at(0); }
    const CofraPhoto &last() const { return at(size() - 1); }

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = CofraPhoto;
        using difference_type = qsizetype;
        using pointer = const CofraPhoto *;
        using reference = const CofraPhoto &;

        const_iterator() = default;
        const_iterator(const PhotoList *list, qsizetype k) : m_list(list), m_k(k) {}
        reference operator*() const { return m_list->at(m_k); }
        pointer operator->() const { return &m_list->at(m_k); }
        reference operator[](difference_type n) const { return m_list->at(m_k + n); }
        const_iterator &operator++()
        {
            ++m_k;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_k;
            return before;
        }
        const_iterator &operator--()
        {
            --m_k;
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator before = *this;
            --m_k;
            return before;
        }
        const_iterator &operator+=(difference_type n)
        {
            m_k += n;
            return *this;
        }
        const_iterator &operator-=(difference_type n)
        {
            m_k -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b) { return a.m_k - b.m_k; }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_k == b.m_k; }
        friend auto operator<=>(const const_iterator &a, const const_iterator &b) { return a.m_k <=> b.m_k; }

    private:
        const PhotoList *m_list = nullptr;
        qsizetype m_k = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // The photos as a list of their own (a copy for positions into the index).
    QList<CofraPhoto> toList() const
    {
        if (!m_fields)
            return m_own;
        QList<CofraPhoto> photos;
        photos.reserve(size());
        for (const CofraPhoto &photo : *this)
            photos.append(photo);
        return photos;
    }

    // Read as a list of its own wherever one is asked for (a copy for positions into the
    // index: the page's own readers take the PhotoList).
    operator QList<CofraPhoto>() const { return toList(); }

    // The same photos in the same order; two views of the same positions into the same
    // index are equal without reading the photos.
    bool operator==(const PhotoList &other) const
    {
        if (size() != other.size())
            return false;
        if (m_fields && m_fields == other.m_fields && m_identity == other.m_identity)
            return m_positions == other.m_positions || size() == 0 || *m_positions == *other.m_positions;
        if (!m_fields && !other.m_fields)
            return m_own == other.m_own;
        for (qsizetype k = 0; k < size(); ++k)
            if (!(at(k) == other.at(k)))
                return false;
        return true;
    }

private:
    QList<CofraPhoto> m_own;
    const PhotoCatalogFields *m_fields = nullptr;
    int m_identity = 0;
    std::shared_ptr<const Positions> m_positions;
};
