package net.vpnui.player;

/**
 * The way back from the host activity to the front end: each call delivers one host message to the receiver
 * object named {@code object} ({@code "AndroidHelper"}), with an empty payload for null. Any thread may call
 * it; the front end registers the native method when its host channel opens, so calling it earlier throws
 * {@link UnsatisfiedLinkError}.
 */
public final class HostMessages {
  private HostMessages() {}

  public static native void send(String object, String message, String payload);
}
