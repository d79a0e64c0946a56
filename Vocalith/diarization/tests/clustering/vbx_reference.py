# A NumPy transcription of the VBx steps: the reference of the clustering tests and bench.
import numpy as np


def vbx(X, labels, psi, Fa=0.07, Fb=0.8, max_iterations=20, tolerance=1e-6):
    n, D = X.shape
    K = max(1, len(set(labels)))
    gamma = np.zeros((n, K))
    gamma[np.arange(n), np.clip(labels, 0, K - 1)] = 1.0
    t = 7.0 * gamma
    e = np.exp(t - t.max(axis=1, keepdims=True))
    gamma = e / e.sum(axis=1, keepdims=True)
    gamma /= gamma.sum(axis=1, keepdims=True)
    pi = np.full(K, 1.0 / K)
    Phi = np.maximum(psi, 1e-12)
    rho = X * np.sqrt(Phi)
    G = -0.5 * ((X ** 2).sum(axis=1) + D * np.log(2 * np.pi))
    elbos = []
    for it in range(max_iterations):
        N = gamma.sum(axis=0)
        invL = 1.0 / (1.0 + Fa / Fb * N[:, None] * Phi[None, :])
        alpha = Fa / Fb * invL * (gamma.T @ rho)
        c = ((alpha ** 2 + invL) * Phi).sum(axis=1)
        log_p = Fa * (rho @ alpha.T - 0.5 * c[None, :] + G[:, None])
        t = log_p + np.log(np.maximum(pi, 1e-8))[None, :]
        m = t.max(axis=1, keepdims=True)
        e = np.exp(t - m)
        S = e.sum(axis=1, keepdims=True)
        gamma = e / S
        log_P = (m[:, 0] + np.log(S[:, 0])).sum()
        pi = gamma.sum(axis=0)
        pi /= pi.sum()
        elbos.append(log_P + Fb * 0.5 * (np.log(invL).sum() - invL.sum() - (alpha ** 2).sum() + K * D))
        if it > 0 and abs(elbos[-1] - elbos[-2]) < tolerance:
            break
    return gamma, pi, np.array(elbos)
