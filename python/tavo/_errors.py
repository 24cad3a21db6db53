"""The module's exceptions."""


class TavoError(Exception):
    """A call the library or the tavo program refused; status is the C interface's code."""

    def __init__(self, status, message):
        super().__init__(message)
        self.status = status
        self.message = message


class StoryRejected(TavoError):
    """The story document was not accepted; message is the parser's reason."""
