"""The base of every proxy class of the quorvel modules: the wrapped object
lives in the attribute "this" (a wrapper of the shared runtime)."""


class Proxy:
    @property
    def thisown(self):
        """Whether the Python object owns (and so deletes) the C++ object."""
        return self.this.own()

    @thisown.setter
    def thisown(self, value):
        self.this.own(value)

    def __repr__(self):
        return "<%s.%s; proxy of %r>" % (self.__class__.__module__, self.__class__.__name__, self.this)
