#pragma once

class HttpRequest;

// The receiver of a request's outcome. Exactly one of the two is called per request, on the
// main thread, unless the request was cancelled first.
class HttpRequestDelegate
{
public:
    virtual ~HttpRequestDelegate() = default;
    virtual void requestFinished(HttpRequest *request) = 0;
    virtual void requestFailed(HttpRequest *request) = 0;
};
